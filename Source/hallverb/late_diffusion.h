// The late reverb's lane body, second stage: the two input diffuser chains.
// Three ways to run them over a chunk, each every allpassm_f::processAt of
// the scalar loop in its order: DiffuserBlocks where every read lies a block
// behind the writes, DiffuserSkew (eight-lane builds) four positions at once
// a sample apart, DiffuserPair position by position with left and right side
// by side.
#pragma once

#include "hallverb/kernel_path.h"
#include "hallverb/lane_blocks.h"
#include "hallverb/late_lines.h"
#include "hallverb/late_modulation.h"

#include <algorithm>
#include <array>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

// --------------------------------------------------------- diffuser pairs

// Lanes: 0 diffL[i], 1 diffR[i] (2 and 3 idle). The two chains are
// independent, so position i of both runs side by side over the chunk, each
// lane doing allpassm_f::processAt: the interpolated read with its flush, the
// write of y x decay + x and the output y - decay x w. io holds the chunk's
// left and right samples, interleaved, and is replaced by the outputs.
class DiffuserPair {
public:
    DiffuserPair(allpassm_f& left, allpassm_f& right, int firstModLane)
        : l(left), r(right), lane(firstModLane),
          decay(pairOf(left.decay, right.decay)),
          last(pairOf(left.lastOut, right.lastOut))
    {
    }

    void run(const Offsets4* at, float (*io)[2], long count)
    {
        long readL = l.readIndex, writeL = l.writeIndex;
        long readR = r.readIndex, writeR = r.writeIndex;
        long n = 0;
        while (n < count) {
            const long run = std::min({count - n, runWithoutIndexWrap(l, readL, writeL),
                                       runWithoutIndexWrap(r, readR, writeR)});
#if defined(HALLVERB_TARGET_WIDE)
            if (gathers)
                runGathered(at + n, io + n, run, readL, readR, l.buffer + writeL, r.buffer + writeR);
            else
#endif
                for (long i = 0; i < run; ++i) {
                    const Offsets4& o = at[n + i];
                    const ReadPair left = wrappedRead(readL + i, o.whole[lane], l.size);
                    const ReadPair right = wrappedRead(readR + i, o.whole[lane + 1], r.size);
                    step(l.buffer + left.p, l.buffer + left.q, r.buffer + right.p, r.buffer + right.q, o, io[n + i],
                         l.buffer + writeL + i, r.buffer + writeR + i);
                }
            readL = wrappedAdvance(readL, run, l.size);
            writeL = wrappedAdvance(writeL, run, l.size);
            readR = wrappedAdvance(readR, run, r.size);
            writeR = wrappedAdvance(writeR, run, r.size);
            n += run;
        }
        l.readIndex = readL;
        l.writeIndex = writeL;
        r.readIndex = readR;
        r.writeIndex = writeR;
        alignas(16) float v[4];
        _mm_store_ps(v, last);
        l.lastOut = v[0];
        r.lastOut = v[1];
    }

private:
#if defined(HALLVERB_TARGET_WIDE)
    // Both reads as gathers from the lower of the two buffers, positions
    // worked out on both lanes at once with readModulatedAt's wrap rules (the
    // idle lanes read that buffer's first sample). Only when both buffers
    // lie within 2^31 floats of it.
    bool reachableFromOneBase() const
    {
        const float* lowest = std::min<const float*>(l.buffer, r.buffer);
        return l.buffer - lowest + l.size < (1L << 31) - 1 && r.buffer - lowest + r.size < (1L << 31) - 1;
    }

    void runGathered(const Offsets4* at, float (*io)[2], long count, long readL, long readR, float* toL, float* toR)
    {
        const float* const base = std::min<const float*>(l.buffer, r.buffer);
        const __m128i offsets = _mm_setr_epi32(static_cast<int>(l.buffer - base), static_cast<int>(r.buffer - base), 0, 0);
        const __m128i sizes = _mm_setr_epi32(static_cast<int>(l.size), static_cast<int>(r.size), 0, 0);
        const __m128i zero = _mm_setzero_si128();
        __m128i reads = _mm_setr_epi32(static_cast<int>(readL), static_cast<int>(readR), 0, 0);
        for (long i = 0; i < count; ++i) {
            const Offsets4& o = at[i];
            const __m128i whole = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o.whole + lane));  // idle lanes 0
            __m128i p = _mm_sub_epi32(reads, whole);
            p = _mm_add_epi32(p, _mm_and_si128(sizes, _mm_cmpgt_epi32(zero, p)));
            __m128i q = _mm_sub_epi32(p, _mm_setr_epi32(1, 1, 0, 0));
            q = _mm_add_epi32(q, _mm_and_si128(sizes, _mm_cmpgt_epi32(zero, q)));
            const __m128 atP = _mm_i32gather_ps(base, _mm_add_epi32(offsets, p), 4);
            const __m128 atQ = _mm_i32gather_ps(base, _mm_add_epi32(offsets, q), 4);
            interpolateAndWrite(atP, atQ, o, io[i], toL + i, toR + i);
            reads = _mm_add_epi32(reads, _mm_setr_epi32(1, 1, 0, 0));
        }
    }

#endif

    [[gnu::always_inline]] inline void step(const float* pL, const float* qL, const float* pR, const float* qR, const Offsets4& o, float* io,
              float* toL, float* toR)
    {
        const __m128 atP = _mm_unpacklo_ps(_mm_load_ss(pL), _mm_load_ss(pR));
        const __m128 atQ = _mm_unpacklo_ps(_mm_load_ss(qL), _mm_load_ss(qR));
        interpolateAndWrite(atP, atQ, o, io, toL, toR);
    }

    // allpassm_f::processAt on both lanes from the two samples read.
    [[gnu::always_inline]] inline void interpolateAndWrite(__m128 atP, __m128 atQ, const Offsets4& o, float* io, float* toL, float* toR)
    {
        const __m128 y = interpolatedRead(atP, atQ, loadPair(o.eta + lane), last);
        __m128 w;
        const __m128 out = allpassOutput(y, decay, loadPair(io), w);
        _mm_store_ss(toL, w);
        _mm_store_ss(toR, _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1)));
        storePair(io, out);
    }

    allpassm_f& l;
    allpassm_f& r;
    int lane;
    __m128 decay;
    __m128 last;
#if defined(HALLVERB_TARGET_WIDE)
    bool gathers = gathersAllowed() && reachableFromOneBase();
#endif
};

#if defined(HALLVERB_TARGET_WIDE)
// Up to four diffuser positions of both chains at once, one sample apart:
// lanes 2g and 2g + 1 are diffL[first + g] and diffR[first + g], and at each
// step group g works on the sample g before group 0's, its input being what
// group g - 1 gave one step earlier. Every lane runs allpassm_f::processAt on
// its own line over its own samples in order, so each value is the one the
// positions give when run one after the other. The first and last samples of
// a chunk, where not every group has a sample inside it, are run by
// DiffuserPair. Lanes of missing groups repeat group 0 and write nothing.
class DiffuserSkew {
public:
    static bool fits(LateLaneState& m, int first, int groups) { return Rings::reachable(lanesOf(m, first, groups)); }

    DiffuserSkew(LateLaneState& m, int first, int groups) : model(m), first(first), groups(groups) {}

    // Needs at least `groups` samples.
    void run(const Offsets4* at, float (*io)[2], long count)
    {
        for (int g = 0; g + 1 < groups; ++g)
            pair(g).run(at, io, groups - 1 - g);
        runSkewed(at, io, count);
        for (int g = 1; g < groups; ++g)
            pair(g).run(at + count - g, io + count - g, g);
    }

private:
    static int modLane(int position) { return position % 2 == 0 ? kMinusE : kPlusE; }

    static std::array<allpassm_f*, 8> lanesOf(LateLaneState& m, int first, int groups)
    {
        std::array<allpassm_f*, 8> lines{};
        for (int g = 0; g < 4; ++g) {
            const int position = first + (g < groups ? g : 0);
            lines[2 * g] = &m.diffL[position];
            lines[2 * g + 1] = &m.diffR[position];
        }
        return lines;
    }

    DiffuserPair pair(int g) { return DiffuserPair(model.diffL[first + g], model.diffR[first + g], modLane(first + g)); }

    void runSkewed(const Offsets4* at, float (*io)[2], long count)
    {
        const std::array<allpassm_f*, 8> lines = lanesOf(model, first, groups);
        Rings ring(lines);
        alignas(32) float last[8], decay[8], fed[8];
        alignas(32) std::int32_t wholeSlot[8];
        for (int k = 0; k < 8; ++k) {
            const int g = k / 2;
            last[k] = lines[k]->lastOut;
            decay[k] = lines[k]->decay;
            // Offsets4 as eight 32-bit slots: whole at 0-3, eta at 4-7; group
            // g reads the sample g before.
            wholeSlot[k] = g < groups ? -8 * g + modLane(first + g) + k % 2 : modLane(first) + k % 2;
            // What each group feeds the next at the first step: the outputs
            // its DiffuserPair run left in io.
            fed[k] = g + 1 < groups ? io[groups - 2 - g][k % 2] : 0.0f;
        }
        const __m256i wholeAt = _mm256_load_si256(reinterpret_cast<const __m256i*>(wholeSlot));
        const __m256i etaAt = _mm256_add_epi32(wholeAt, _mm256_set1_epi32(4));
        const __m256i shiftUp = _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5);
        const __m256 decay8 = _mm256_load_ps(decay);
        const int activeLanes = 2 * groups;
        __m256 previous = _mm256_load_ps(fed);
        __m256 last8 = _mm256_load_ps(last);

        long t = groups - 1;
        while (t < count) {
            const long run = std::min(count - t, ring.runWithoutIndexWrap());
            for (long i = 0; i < run; ++i, ++t) {
                const auto* slots = reinterpret_cast<const int*>(at + t);
                const __m256i whole = _mm256_i32gather_epi32(slots, wholeAt, 4);
                const __m256 eta = _mm256_i32gather_ps(reinterpret_cast<const float*>(slots), etaAt, 4);
                const __m256 y = ring.interpolate(i, whole, eta, last8);
                const __m256 input = _mm256_blend_ps(_mm256_permutevar8x32_ps(previous, shiftUp),
                                                     _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(io[t]))),
                                                     0x03);
                __m256 w;
                previous = allpassOutput(y, decay8, input, w);
                alignas(32) float written[8];
                _mm256_store_ps(written, w);
                for (int k = 0; k < activeLanes; ++k)
                    ring.writeAtStart[k][i] = written[k];
                alignas(32) float out[8];
                _mm256_store_ps(out, previous);
                for (int g = 0; g < groups; ++g) {
                    io[t - g][0] = out[2 * g];
                    io[t - g][1] = out[2 * g + 1];
                }
            }
            ring.advance(run);
        }

        _mm256_store_ps(last, last8);
        for (int k = 0; k < activeLanes; ++k)
            lines[k]->lastOut = last[k];
        ring.storeInto(lines);
    }

    LateLaneState& model;
    int first;
    int groups;
};
#endif  // HALLVERB_TARGET_WIDE

// ------------------------------------------------------- diffuser blocks
//
// DiffuserBlocks: both input diffuser chains (diffL and diffR, ten
// allpasses each), kBlock samples at a time.
//
// Where every read of a chunk lies kBlock or more samples back
// (LineBlocks::fits), each block runs in three steps, every value formed
// from the same operands, by the same operations, as allpassm_f::processAt
// forms it in the scalar loop:
//
// 1. Reads, in time blocks (lane j: sample t0 + j) of each of the twenty
//    lines (LineBlocks::readAt).
// 2. The interpolation recursion y = flush((at p - last) x eta + at q), in
//    line blocks: the reads are transposed so that lane k of bank b is slot
//    kBlock b + k, and each bank runs its lanes' recursions sample by sample.
// 3. The chains, back in time blocks: for positions 0 to 9 of each side,
//    w = y x decay + x goes to the line and y - decay x w to the next
//    position, lane j carrying sample t0 + j.
//
// Slots: 0-9 are diffL[0..9], 10-19 diffR[0..9]; the last bank's remaining
// lanes are padding, read as zeros and written nowhere.

constexpr int kDiffuserSlots = 2 * fdnrev2_f::kDiffusers;
constexpr int kDiffuserBanks = (kDiffuserSlots + kBlock - 1) / kBlock;
constexpr int kDiffuserLanes = kDiffuserBanks * kBlock;

// The modulation value each slot reads with (fdnrev2_f::processScalar's
// diffuse calls): left even positions 1 - e, odd 1 + e; right even 1 + l,
// odd 1 - l. Padding reads with any.
constexpr int slotModLane(int slot)
{
    if (slot >= kDiffuserSlots)
        return kMinusE;
    const bool left = slot < fdnrev2_f::kDiffusers;
    const bool even = (slot % fdnrev2_f::kDiffusers) % 2 == 0;
    return left ? (even ? kMinusE : kPlusE) : (even ? kPlusL : kMinusL);
}

struct DiffuserLanes {
    static constexpr int lane(int slot) { return slotModLane(slot); }
};

class DiffuserBlocks {
public:
    // The diffusers' figures for fits, worked out from the lines themselves.
    static LineSetReach reachOf(LateLaneState& m)
    {
        allpassm_f* lines[kDiffuserSlots];
        linesOf(m, lines);
        return LineBlocks<kDiffuserSlots>::reachOf<DiffuserLanes>(lines);
    }

    static bool fits(const LateLaneState& m, const WholeBounds& bounds)
    {
        return LineBlocks<kDiffuserSlots>::fits(m.reach.diffusers, bounds);
    }

    // From the model's record, laid out (layOutDiffuserRings) and kept
    // there between chunks.
    explicit DiffuserBlocks(LateLaneState& m) : rings(m.rings.diffusers), state(m.rings.diffusers)
    {
        std::copy(m.rings.diffuserDecay, m.rings.diffuserDecay + kDiffuserSlots, decay);
        // Padding lanes start from zero.
        for (int b = 0; b < kDiffuserBanks; ++b)
            last[b] = loadBlock(rings.lastOut + kBlock * b);
    }

    ~DiffuserBlocks()
    {
        for (int b = 0; b < kDiffuserBanks; ++b)
            storeBlock(rings.lastOut + kBlock * b, last[b]);
        state.storeInto(rings);
    }

    DiffuserBlocks(const DiffuserBlocks&) = delete;
    DiffuserBlocks& operator=(const DiffuserBlocks&) = delete;

    // io: interleaved left/right inputs of `blocks` x kBlock samples,
    // replaced by the diffused outputs. wholeByLane: the samples' whole
    // offsets, one row per modulation value; at: the same samples' offsets.
    // A function of its own: inlined into lateDiffusion, GCC allocates the
    // block loop's registers worse (about 11 more instructions a sample).
    [[gnu::noinline]] void run(const std::int32_t (*wholeByLane)[kChunk], const Offsets4* at, float (*io)[2], long blocks)
    {
        for (long block = 0; block < blocks; ++block) {
            const long t0 = kBlock * block;
            Block reads[2][kDiffuserBanks][kBlock];  // at p, at q; y replaces at p
            LaneReads lane[4];
            if (laneReadsOf(wholeByLane, t0, lane))
                readAll<true>(lane, reads);
            else
                readAll<false>(lane, reads);
            interpolate(at + t0, reads, std::make_integer_sequence<int, kDiffuserBanks>());
            runChains(reads[0], io + t0);
            state.advance();
        }
    }

private:
    static void linesOf(LateLaneState& m, allpassm_f* (&lines)[kDiffuserSlots])
    {
        for (int k = 0; k < fdnrev2_f::kDiffusers; ++k) {
            lines[k] = &m.diffL[k];
            lines[fdnrev2_f::kDiffusers + k] = &m.diffR[k];
        }
    }

    template <bool kSteady>
    [[gnu::always_inline]] inline void readAll(const LaneReads (&lane)[4], Block (&reads)[2][kDiffuserBanks][kBlock]) const
    {
        unrolled<kDiffuserLanes>([&](auto slot) {
            constexpr int s = decltype(slot)::value;
            Block& atP = reads[0][s / kBlock][s % kBlock];
            Block& atQ = reads[1][s / kBlock][s % kBlock];
            if constexpr (s < kDiffuserSlots) {
                state.template readAt<kSteady>(s, lane[slotModLane(s)], atP, atQ);
            } else {
                atP = zeroBlock();
                atQ = zeroBlock();
            }
        });
    }

    // Step 2 on every bank, sample by sample; y replaces the reads at p.
    template <int... B>
    [[gnu::always_inline]] inline void interpolate(const Offsets4* at, Block (&reads)[2][kDiffuserBanks][kBlock],
                                   std::integer_sequence<int, B...>)
    {
        (transposeBlocks(reads[0][B]), ...);
        (transposeBlocks(reads[1][B]), ...);
        Block y[kDiffuserBanks] = {last[B]...};
        for (int j = 0; j < kBlock; ++j) {
            const __m128 eta4 = _mm_load_ps(at[j].eta);
            ((reads[0][B][j] = interpolatedRead(reads[0][B][j], reads[1][B][j], etasOf<DiffuserLanes, B>(eta4), y[B])),
             ...);
        }
        ((last[B] = y[B]), ...);
        (transposeBlocks(reads[0][B]), ...);
    }

    // Step 3: the two chains from the interpolated reads y (time blocks).
    [[gnu::always_inline]] inline void runChains(const Block (&y)[kDiffuserBanks][kBlock], float (*io)[2])
    {
        Block x[2];
        splitPairs(io, x[0], x[1]);
        unrolled<kDiffuserSlots>([&](auto slot) {
            // Left and right of one position after the other.
            constexpr int k = decltype(slot)::value;
            constexpr int side = k % 2;
            constexpr int s = fdnrev2_f::kDiffusers * side + k / 2;
            const Block ys = y[s / kBlock][s % kBlock];
            const Block d = broadcastBlock(decay[s]);
            const Block w = allpassWritten(ys, d, x[side]);
            state.writeAt(s, w);
            x[side] = allpassOut(ys, d, w);
        });
        joinPairs(x[0], x[1], io);
    }

    LaneRings<kDiffuserSlots>& rings;
    LineBlocks<kDiffuserSlots> state;
    float decay[kDiffuserSlots];
    Block last[kDiffuserBanks];  // lastOut, line blocks
};


// The two diffuser chains on the DC blockers' output in io: in blocks where
// the diffusers' reads allow (DiffuserBlocks::fits), else position by
// position.
[[gnu::noinline]] void lateDiffusion(LateLaneState& model, const ChunkOffsets& diff, float (*io)[2], long n)
{
    const Offsets4* const diffAt = diff.at;
    if (blocksAllowed() && DiffuserBlocks::fits(model, diff.bounds)) {
        const long blocks = n / kBlock;
        if (blocks > 0) {
            layOutDiffuserRings(model);
            DiffuserBlocks(model).run(diff.wholeByLane, diffAt, io, blocks);
        }
        // The samples after the last whole block, position by position.
        const long done = blocks * kBlock;
        if (done < n) {
            settleDiffuserRings(model);
            for (int k = 0; k < fdnrev2_f::kDiffusers; ++k)
                DiffuserPair(model.diffL[k], model.diffR[k], k % 2 == 0 ? kMinusE : kPlusE)
                    .run(diffAt + done, io + done, n - done);
        }
        return;
    }
    settleDiffuserRings(model);
#if defined(HALLVERB_TARGET_WIDE)
    // Positions 0-3, 4-7 and 8-9, each set in one pass.
    constexpr int kSkewGroups = 4;
    if (n >= kSkewGroups) {
        for (int first = 0; first < fdnrev2_f::kDiffusers; first += kSkewGroups) {
            const int groups = std::min(kSkewGroups, fdnrev2_f::kDiffusers - first);
            if (gathersAllowed() && DiffuserSkew::fits(model, first, groups)) {
                DiffuserSkew(model, first, groups).run(diffAt, io, n);
            } else {
                for (int k = first; k < first + groups; ++k)
                    DiffuserPair(model.diffL[k], model.diffR[k], k % 2 == 0 ? kMinusE : kPlusE).run(diffAt, io, n);
            }
        }
        return;
    }
#endif
    for (int k = 0; k < fdnrev2_f::kDiffusers; ++k) {
        DiffuserPair pair(model.diffL[k], model.diffR[k], k % 2 == 0 ? kMinusE : kPlusE);
        pair.run(diffAt, io, n);
    }
}

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
