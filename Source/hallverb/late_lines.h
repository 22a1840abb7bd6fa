// The late reverb's modulated lines as its lane banks address them: read and
// write positions with readModulatedAt's wrap rules; runs of samples without
// index wrap; LineBlocks, the reads and writes of lines a block of kBlock
// samples at a time; and in the eight-lane builds Rings, eight lines'
// positions for gathers.
//
// A read of whole offset v (0 <= v < d, d the distance from the line's write
// index to its read index) takes the sample written size - d + v steps
// before, and its q the one before that. When every read of a chunk lies
// kBlock or more steps back (fits()), nothing a block writes is read within
// that block, so a bank can read a whole block first and write it last.
#pragma once

#include "hallverb/lane_blocks.h"
#include "hallverb/late_modulation.h"
#include "hallverb/lane_rings.h"
#include "hallverb/line_reach.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

// ------------------------------------------------------- line addressing

// Samples for which neither the read nor the write index of a modulated line
// wraps around; within them only the interpolated read, which lands up to the
// modulation range behind the read index, still needs readModulatedAt's wrap.
template <class Line>
long runWithoutIndexWrap(const Line& line, long readIndex, long writeIndex)
{
    return std::min(line.size - readIndex, line.size - writeIndex);
}

// The read positions of readModulatedAt, wrap rules included.
struct ReadPair {
    long p;
    long q;
};

inline ReadPair wrappedRead(long readIndex, long whole, long size)
{
    long p = readIndex - whole;
    if (p < 0)
        p += size;
    long q = p - 1;
    if (p <= 0)
        q += size;
    return {p, q};
}

// An index moved on by at most the room before its wrap-around.
inline long wrappedAdvance(long index, long steps, long size)
{
    index += steps;
    return index >= size ? index - size : index;
}






// Where one modulation value's reads lie in a block.
struct LaneReads {
    std::int32_t lowest;        // their lowest
    Block above;                // lanes whose offset is lowest + 1
};

// The four modulation values' reads in the block at t0, whose offsets
// spread by at most one (LineBlocks::fits). Returns whether the block is
// steady: each value's whole offset the same at all its samples, so that
// every lane of a line reads at start + j (readAt<true>: two loads per line
// instead of three, and no selections).
inline bool laneReadsOf(const std::int32_t (*wholeByLane)[kChunk], long t0, LaneReads (&lane)[4])
{
    bool steady = true;
    for (int m = 0; m < 4; ++m) {
        const BlockInt whole = loadWholes(wholeByLane[m] + t0);
        const BlockInt lowest = lowestWhole(whole);
        lane[m] = {firstWhole(lowest), aboveMask(whole, lowest)};
        steady = steady && noLane(lane[m].above);
    }
    return steady;
}

// Whether the N slots of Map read with each of the four modulation values:
// LineBlocks::fits bounds every value's offsets, which a value no line reads
// would not need.
template <class Map, int N>
constexpr bool readsEveryValue()
{
    bool read[4] = {};
    for (int s = 0; s < N; ++s)
        read[Map::lane(s)] = true;
    return read[0] && read[1] && read[2] && read[3];
}

// The index state of N modulated lines, slot s being line s, padded to
// whole blocks of lanes; the lines' own objects take it back at the end.
template <int N>
class LineBlocks {
public:
    static constexpr int kLanes = (N + kBlock - 1) / kBlock * kBlock;

    // How far behind their writes the lines read, slot s reading with
    // modulation value Map::lane(s): the figures fits() compares a chunk's
    // offsets with. Run when the model has marked them stale (a resize);
    // the distances do not change from sample to sample.
    template <class Map, class Line>
    static LineSetReach reachOf(Line* const (&lines)[N])
    {
        static_assert(readsEveryValue<Map, N>(), "every modulation value bounds some line's reads");
        LineSetReach reach;
        reach.shortest = lines[0]->size;
        reach.longest = lines[0]->size;
        for (int m = 0; m < 4; ++m) {
            reach.nearest[m] = LONG_MAX;
            reach.farthest[m] = LONG_MIN;
        }
        for (int s = 0; s < N; ++s) {
            const Line& line = *lines[s];
            const int m = Map::lane(s);
            reach.shortest = std::min(reach.shortest, line.size);
            reach.longest = std::max(reach.longest, line.size);
            if (line.size <= 0)
                continue;  // never fits (shortest), and the remainder needs a size
            long distance = (line.readIndex - line.writeIndex) % line.size;
            if (distance < 0)
                distance += line.size;
            reach.nearest[m] = std::min(reach.nearest[m], distance);
            reach.farthest[m] = std::max(reach.farthest[m], distance - line.size);
        }
        return reach;
    }

    // Whether the lines can run in blocks over a chunk whose whole offsets
    // lie within bounds: for every line, its reads, lowest to highest whole
    // offset, lie kBlock or more samples behind its write and within the
    // line. Taken over the lines of each modulation value at once, that is
    // the value's lowest offset against the farthest of their distances and
    // its highest against the nearest. Within each block a value's offsets
    // must spread by at most one, for readAt's loads.
    static bool fits(const LineSetReach& reach, const WholeBounds& bounds)
    {
        if (!bounds.withinOnePerBlock || reach.shortest < kBlock + 2 || reach.longest >= INT32_MAX / 4)
            return false;
        bool all = true;
        for (int m = 0; m < 4; ++m) {
            all = all && bounds.lowest[m] >= 0 && bounds.lowest[m] >= reach.farthest[m] + kBlock
                  && bounds.highest[m] < reach.nearest[m];
        }
        return all;
    }

    // From the model's record (layOut*Rings has made it current), whose
    // padding slots are lines longer than a block, read and written at 0,
    // which nothing reads or writes.
    explicit LineBlocks(const LaneRings<N>& rings)
    {
        static_assert(kLanes <= LaneRings<N>::kLanes && LaneRings<N>::kPaddingSize > kBlock,
                      "the record holds every lane of this build");
        unrolled<kLanes>([&](auto slot) {
            constexpr int s = decltype(slot)::value;
            buffer[s] = rings.buffer[s];
            size[s] = rings.size[s];
            read[s] = rings.read[s];
            write[s] = rings.write[s];
        });
    }

    void storeInto(LaneRings<N>& rings) const
    {
        unrolled<kLanes>([&](auto slot) {
            constexpr int s = decltype(slot)::value;
            rings.read[s] = read[s];
            rings.write[s] = write[s];
        });
    }

    // readModulatedAt's two samples for each sample of the block. Lane j
    // reads p = read + j - whole[j], that is start + j or start + j - 1:
    // three loads and two selections (in a steady block two loads, every
    // lane at start + j), from the line itself or, where the block crosses
    // the line's end, with masked loads on either side of it (AVX2) or from
    // a copy of the samples around it.
    template <bool kSteady>
    [[gnu::always_inline]] inline void readAt(int s, const LaneReads& lane, Block& atP, Block& atQ) const
    {
        const std::int32_t start = read[s] - lane.lowest;
        const float* from = buffer[s] + start;
#if !defined(HALLVERB_TARGET_WIDE)
        float around[kBlock + 2];
#endif
        if (static_cast<std::uint32_t>(start - 2) > static_cast<std::uint32_t>(size[s] - kBlock - 2)) {
#if defined(HALLVERB_TARGET_WIDE)
            loadAround<kSteady>(s, start, lane.above, atP, atQ);
            return;
#else
            from = copyAround(s, start, around);
#endif
        }
        const Block a = loadBlock(from);
        const Block b = loadBlock(from - 1);
        if constexpr (kSteady) {
            atP = a;
            atQ = b;
        } else {
            const Block c = loadBlock(from - 2);
            atP = select(lane.above, b, a);
            atQ = select(lane.above, c, b);
        }
    }

    // The block's kBlock values to slot s, from its write index on.
    [[gnu::always_inline]] inline void writeAt(int s, Block w) const
    {
        if (write[s] + kBlock <= size[s])
            storeBlock(buffer[s] + write[s], w);
        else
            writeAround(s, w);
    }

    void advance()
    {
        for (int s = 0; s < kLanes; s += kBlock) {
            advanceIndices(read + s, size + s);
            advanceIndices(write + s, size + s);
        }
    }

private:
#if defined(HALLVERB_TARGET_WIDE)
    // readAt's samples where the block passes the line's start or end: the
    // same three loads and selections, each load taken round the line as
    // readModulatedAt takes its positions.
    template <bool kSteady>
    [[gnu::noinline]] void loadAround(int s, std::int32_t start, Block above, Block& atP, Block& atQ) const
    {
        const Block a = loadRound(s, start);
        const Block b = loadRound(s, start - 1);
        if constexpr (kSteady) {
            atP = a;
            atQ = b;
        } else {
            const Block c = loadRound(s, start - 2);
            atP = select(above, b, a);
            atQ = select(above, c, b);
        }
    }

    // The samples at first + j, j = 0 ... kBlock - 1, each position below
    // the line's start moved up by its size and each past its end moved
    // down by it. They lie within one size of the line (start is above
    // -size + 1 and below size, fits() asks for size >= kBlock + 2), so one
    // move is enough, and the block holds at most one of the two kinds.
    // Two masked loads instead of a gather: one for the lanes within the
    // line, one for the moved ones; a masked-out lane reads nothing, and
    // each lane takes its value from exactly one of the two.
    [[gnu::always_inline]] inline Block loadRound(int s, std::int32_t first) const
    {
        const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i below = _mm256_cmpgt_epi32(_mm256_setzero_si256(), at);
        const __m256i beyond = _mm256_cmpgt_epi32(at, _mm256_set1_epi32(size[s] - 1));
        const __m256i moved = _mm256_or_si256(below, beyond);
        const std::int32_t shift = first < 0 ? size[s] : -size[s];
        const Block inside = _mm256_maskload_ps(linePointer(s, first), _mm256_xor_si256(moved, _mm256_set1_epi32(-1)));
        const Block round = _mm256_maskload_ps(linePointer(s, first + shift), moved);
        return _mm256_or_ps(inside, round);
    }

    // Where the line's sample at index would be, for a masked load whose
    // lanes outside the line read nothing; formed as an address, since the
    // index may lie outside the buffer.
    const float* linePointer(int s, std::int32_t index) const
    {
        return reinterpret_cast<const float*>(reinterpret_cast<std::uintptr_t>(buffer[s])
                                              + static_cast<std::intptr_t>(index) * static_cast<std::intptr_t>(sizeof(float)));
    }
#else
    // The samples at start - 2 ... start + kBlock - 1, each position taken
    // round the line as readModulatedAt's wrap takes it; returns where
    // start lands in `around`. The span wraps at most once (fits() asks for
    // size >= kBlock + 2): the samples up to the line's end, then those
    // from its start.
    [[gnu::noinline]] const float* copyAround(int s, std::int32_t start, float (&around)[kBlock + 2]) const
    {
        long at = start - 2;
        while (at < 0)
            at += size[s];
        const int beforeEnd = static_cast<int>(std::min<long>(kBlock + 2, size[s] - at));
        const float* const line = buffer[s];
        for (int i = 0; i < beforeEnd; ++i)
            around[i] = line[at + i];
        for (int i = beforeEnd; i < kBlock + 2; ++i)
            around[i] = line[i - beforeEnd];
        return around + 2;
    }
#endif

    // Called where the block passes the line's end: the values up to it,
    // then the rest from the line's start.
    [[gnu::noinline]] void writeAround(int s, Block w) const
    {
        float v[kBlock];
        storeBlock(v, w);
        float* const line = buffer[s];
        const int beforeEnd = size[s] - write[s];
        for (int j = 0; j < beforeEnd; ++j)
            line[write[s] + j] = v[j];
        for (int j = beforeEnd; j < kBlock; ++j)
            line[j - beforeEnd] = v[j];
    }

    float* buffer[kLanes];  // set in full by the constructor, padding included
    alignas(32) std::int32_t read[kLanes];  // index state at the start of the current block
    alignas(32) std::int32_t write[kLanes];
    alignas(32) std::int32_t size[kLanes];
};

// The eta of each lane of bank B (lanes kBlock B ...), from a sample's four
// (Offsets4::eta); Map::lane(k) names the modulation value of lane k.
template <class Map, int B>
[[gnu::always_inline]] inline Block etasOf(__m128 eta4)
{
#if defined(HALLVERB_TARGET_WIDE)
    const __m256i lanes = _mm256_setr_epi32(Map::lane(8 * B), Map::lane(8 * B + 1), Map::lane(8 * B + 2),
                                            Map::lane(8 * B + 3), Map::lane(8 * B + 4), Map::lane(8 * B + 5),
                                            Map::lane(8 * B + 6), Map::lane(8 * B + 7));
    return _mm256_permutevar8x32_ps(_mm256_castps128_ps256(eta4), lanes);
#else
    return _mm_shuffle_ps(eta4, eta4, _MM_SHUFFLE(Map::lane(4 * B + 3), Map::lane(4 * B + 2), Map::lane(4 * B + 1),
                                                  Map::lane(4 * B)));
#endif
}


#if defined(HALLVERB_TARGET_WIDE)
// ------------------------------------------------- eight-lane network bank

template <class Line>
std::array<Line*, 8> pointersTo(Line (&l)[8])
{
    return {&l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6], &l[7]};
}

// Read and write positions of eight modulated lines (lane k: line k), and
// their buffers as offsets from the lowest one, for gathers.
struct Rings {
    // Whether eight lines' buffers all lie within 2^31 floats of the lowest,
    // so that gathers can address them from it.
    template <class Line>
    static bool reachable(const std::array<Line*, 8>& lines)
    {
        const float* lowest = lines[0]->buffer;
        for (const Line* l : lines)
            lowest = std::min<const float*>(lowest, l->buffer);
        for (const Line* l : lines) {
            if (l->buffer - lowest + l->size >= (1L << 31) - 1)
                return false;
        }
        return true;
    }

    float* base;
    float* buffer[8];
    alignas(32) std::int32_t offset[8];
    alignas(32) std::int32_t size[8];
    long read[8];
    long write[8];
    // The same as of the start of the current run, in the forms the
    // steps use.
    alignas(32) std::int32_t readAtStart[8];
    float* writeAtStart[8];

    template <class Line>
    explicit Rings(const std::array<Line*, 8>& lines)
    {
        base = lines[0]->buffer;
        for (const Line* l : lines)
            base = std::min(base, l->buffer);
        for (int k = 0; k < 8; ++k) {
            buffer[k] = lines[k]->buffer;
            offset[k] = static_cast<std::int32_t>(lines[k]->buffer - base);
            size[k] = static_cast<std::int32_t>(lines[k]->size);
            read[k] = lines[k]->readIndex;
            write[k] = lines[k]->writeIndex;
        }
        startRun();
    }

    void startRun()
    {
        for (int k = 0; k < 8; ++k) {
            readAtStart[k] = static_cast<std::int32_t>(read[k]);
            writeAtStart[k] = buffer[k] + write[k];
        }
    }

    template <class Line>
    void storeInto(const std::array<Line*, 8>& lines) const
    {
        for (int k = 0; k < 8; ++k) {
            lines[k]->readIndex = read[k];
            lines[k]->writeIndex = write[k];
        }
    }

    long runWithoutIndexWrap() const
    {
        long run = size[0];
        for (int k = 0; k < 8; ++k)
            run = std::min({run, size[k] - read[k], size[k] - write[k]});
        return run;
    }

    void advance(long steps)
    {
        for (int k = 0; k < 8; ++k) {
            read[k] = wrappedAdvance(read[k], steps, size[k]);
            write[k] = wrappedAdvance(write[k], steps, size[k]);
        }
        startRun();
    }

    // readModulatedAt's interpolated read on all eight lines, i samples
    // into a run: p = read - whole, wrapped up once if negative; q = p - 1,
    // wrapped up when p was 0 or less.
    [[gnu::always_inline]] inline __m256 interpolate(long i, __m256i whole, __m256 eta, __m256& last) const
    {
        const __m256i sizes = _mm256_load_si256(reinterpret_cast<const __m256i*>(size));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i reads = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(readAtStart)),
                                               _mm256_set1_epi32(static_cast<int>(i)));
        __m256i p = _mm256_sub_epi32(reads, whole);
        p = _mm256_add_epi32(p, _mm256_and_si256(sizes, _mm256_cmpgt_epi32(zero, p)));
        __m256i q = _mm256_sub_epi32(p, _mm256_set1_epi32(1));
        q = _mm256_add_epi32(q, _mm256_and_si256(sizes, _mm256_cmpgt_epi32(zero, q)));
        const __m256i offsets = _mm256_load_si256(reinterpret_cast<const __m256i*>(offset));
        const __m256 atP = _mm256_i32gather_ps(base, _mm256_add_epi32(offsets, p), 4);
        const __m256 atQ = _mm256_i32gather_ps(base, _mm256_add_epi32(offsets, q), 4);
        return interpolatedRead(atP, atQ, eta, last);
    }

    [[gnu::always_inline]] inline void writeAll(long i, __m256 v) const
    {
        alignas(32) float value[8];
        _mm256_store_ps(value, v);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            writeAtStart[k][i] = value[k];
    }
};
#endif  // HALLVERB_TARGET_WIDE

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
