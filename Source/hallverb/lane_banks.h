// Two channels' filters side by side: lane 0 the left channel's section,
// lane 1 the right's (lanes 2 and 3 idle). Each lane runs the scalar step of
// its own section (biquadsec_f, onepole_f, dcblock_f::process) with the same
// products, sums and flushes in the same order, so a pair computes the bits
// the two sections would. The sections stay the record: a pair takes their
// state when made and gives it back when destroyed. Further down, quads:
// four sections in four lanes, run as two sections in series per channel.
// Also the plain delay run over one channel of interleaved pairs.
//
// Part of the lane bodies of both engines, compiled for each instruction set
// in its namespace.
#pragma once

#include "hallverb/lane_blocks.h"
#include "hallverb/filters.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

// Two biquadsec_f sections, one per lane.
class SectionPair {
public:
    SectionPair(biquadsec_f& left, biquadsec_f& right)
        : l(left), r(right),
          b0(pairOf(left.b0, right.b0)), b1(pairOf(left.b1, right.b1)), b2(pairOf(left.b2, right.b2)),
          a1(pairOf(left.a1, right.a1)), a2(pairOf(left.a2, right.a2)),
          x1(pairOf(left.x1, right.x1)), x2(pairOf(left.x2, right.x2)),
          y1(pairOf(left.y1, right.y1)), y2(pairOf(left.y2, right.y2))
    {
    }

    ~SectionPair()
    {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], x1);
        _mm_store_ps(v[1], x2);
        _mm_store_ps(v[2], y1);
        _mm_store_ps(v[3], y2);
        l.x1 = v[0][0], r.x1 = v[0][1];
        l.x2 = v[1][0], r.x2 = v[1][1];
        l.y1 = v[2][0], r.y1 = v[2][1];
        l.y2 = v[3][0], r.y2 = v[3][1];
    }

    SectionPair(const SectionPair&) = delete;
    SectionPair& operator=(const SectionPair&) = delete;

    [[gnu::always_inline]] __m128 process(__m128 x) { return sectionStep(b0, b1, b2, a1, a2, x1, x2, y1, y2, x); }

private:
    biquadsec_f& l;
    biquadsec_f& r;
    __m128 b0, b1, b2, a1, a2, x1, x2, y1, y2;
};

// Two onepole_f sections, one per lane.
class OnepolePair {
public:
    OnepolePair(onepole_f& left, onepole_f& right)
        : l(left), r(right), pole(pairOf(left.pole, right.pole)), direct(pairOf(left.direct, right.direct)),
          feed(pairOf(left.feed, right.feed)), state(pairOf(left.state, right.state))
    {
    }

    ~OnepolePair()
    {
        alignas(16) float v[4];
        _mm_store_ps(v, state);
        l.state = v[0];
        r.state = v[1];
    }

    OnepolePair(const OnepolePair&) = delete;
    OnepolePair& operator=(const OnepolePair&) = delete;

    [[gnu::always_inline]] __m128 process(__m128 x) { return onepoleStep(pole, direct, feed, state, x); }

private:
    onepole_f& l;
    onepole_f& r;
    __m128 pole, direct, feed, state;
};

// Two dcblock_f sections, one per lane: coef x the previous output plus the
// input's difference, the recursion keeping the unflushed value.
class DcBlockerPair {
public:
    DcBlockerPair(dcblock_f& left, dcblock_f& right)
        : l(left), r(right), coef(pairOf(left.coef, right.coef)), prevIn(pairOf(left.prevIn, right.prevIn)),
          prevOut(pairOf(left.prevOut, right.prevOut))
    {
    }

    ~DcBlockerPair()
    {
        alignas(16) float v[2][4];
        _mm_store_ps(v[0], prevIn);
        _mm_store_ps(v[1], prevOut);
        l.prevIn = v[0][0], r.prevIn = v[0][1];
        l.prevOut = v[1][0], r.prevOut = v[1][1];
    }

    DcBlockerPair(const DcBlockerPair&) = delete;
    DcBlockerPair& operator=(const DcBlockerPair&) = delete;

    [[gnu::always_inline]] __m128 process(__m128 x) { return dcBlockStep(coef, prevIn, prevOut, x); }

private:
    dcblock_f& l;
    dcblock_f& r;
    __m128 coef, prevIn, prevOut;
};

// ------------------------------------------------- sections in series
//
// A pair bank keeps one recursion per channel in a register; alone in a loop
// it waits on that recursion every sample. Two sections in series per channel
// fill all four lanes instead: lanes 0 and 1 the first section of the left and
// right channel, lanes 2 and 3 the second section kSeriesLag steps behind, so
// that step k runs the first sections on sample k and the second ones on
// sample k - kSeriesLag. Both recursions then cost one chain of operations,
// and the first section's output reaches the second kSeriesLag steps later,
// off that chain. A run of count samples takes count + kSeriesLag steps; in
// the first kSeriesLag steps the second sections' lanes, and in the last
// kSeriesLag the first sections', step on nothing (SeriesRun keeps their
// results out of the state). Every other step of a lane is the scalar step of
// its own section, so the bits are those of running the sections one by one.
constexpr long kSeriesLag = 3;

inline __m128 lanesOf(float l0, float l1, float l2, float l3)
{
    return _mm_setr_ps(l0, l1, l2, l3);
}

// Lanes 0 and 1 of `lower`, then lanes 0 and 1 of `upper`.
inline __m128 stackPairs(__m128 lower, __m128 upper)
{
    return _mm_movelh_ps(lower, upper);
}

// Lanes 0 and 1 of `lower`, lanes 2 and 3 of `upper`.
inline __m128 spliceLanes(__m128 lower, __m128 upper)
{
    return _mm_shuffle_ps(lower, upper, _MM_SHUFFLE(3, 2, 1, 0));
}

inline __m128 upperPair(__m128 v)
{
    return _mm_movehl_ps(v, v);
}

// Four consecutive float fields of four sections, from field Field on, side
// by side with one section per lane: one load per section and a 4 x 4
// transpose (and back the same way for a store), where one field of one
// section at a time costs several instructions per field. SectionQuad is made
// and ended once per chunk, so this is paid on every call. (OnepoleQuad keeps
// its loads field by field: in the late output chains its transposed form
// counted a few more instructions.)
template <class Section, int Field>
struct QuadFields {
    static_assert(std::is_standard_layout_v<Section> && sizeof(Section) % sizeof(float) == 0 &&
                      (Field + 4) * sizeof(float) <= sizeof(Section),
                  "four consecutive float fields from Field on");

    [[gnu::always_inline]] static const float* at(const Section& s) { return reinterpret_cast<const float*>(&s) + Field; }
    [[gnu::always_inline]] static float* at(Section& s) { return reinterpret_cast<float*>(&s) + Field; }

    // v[f] holds field Field + f of sections s0..s3 in lanes 0..3.
    [[gnu::always_inline]] static void load(const Section* const (&s)[4], __m128 (&v)[4])
    {
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_ps(at(*s[k]));
        _MM_TRANSPOSE4_PS(v[0], v[1], v[2], v[3]);
    }

    [[gnu::always_inline]] static void store(__m128 f0, __m128 f1, __m128 f2, __m128 f3, Section* const (&s)[4])
    {
        _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
        _mm_storeu_ps(at(*s[0]), f0);
        _mm_storeu_ps(at(*s[1]), f1);
        _mm_storeu_ps(at(*s[2]), f2);
        _mm_storeu_ps(at(*s[3]), f3);
    }
};

// Four onepole_f sections, one per lane.
class OnepoleQuad {
public:
    struct State {
        __m128 state;
        static State splice(const State& lower, const State& upper) { return {spliceLanes(lower.state, upper.state)}; }
    };

    OnepoleQuad(onepole_f& l0, onepole_f& l1, onepole_f& l2, onepole_f& l3)
        : s{&l0, &l1, &l2, &l3}, pole(lanesOf(l0.pole, l1.pole, l2.pole, l3.pole)),
          direct(lanesOf(l0.direct, l1.direct, l2.direct, l3.direct)),
          feed(lanesOf(l0.feed, l1.feed, l2.feed, l3.feed)), state{lanesOf(l0.state, l1.state, l2.state, l3.state)}
    {
    }

    ~OnepoleQuad()
    {
        alignas(16) float v[4];
        _mm_store_ps(v, state.state);
        for (int k = 0; k < 4; ++k)
            s[k]->state = v[k];
    }

    OnepoleQuad(const OnepoleQuad&) = delete;
    OnepoleQuad& operator=(const OnepoleQuad&) = delete;

    // onepole_f::process on every lane.
    [[gnu::always_inline]] __m128 process(__m128 x) { return onepoleStep(pole, direct, feed, state.state, x); }

private:
    onepole_f* s[4];
    __m128 pole, direct, feed;

public:
    State state;
};

// Four biquadsec_f sections, one per lane.
class SectionQuad {
public:
    struct State {
        __m128 x1, x2, y1, y2;
        static State splice(const State& lower, const State& upper)
        {
            return {spliceLanes(lower.x1, upper.x1), spliceLanes(lower.x2, upper.x2),
                    spliceLanes(lower.y1, upper.y1), spliceLanes(lower.y2, upper.y2)};
        }
    };

    SectionQuad(biquadsec_f& l0, biquadsec_f& l1, biquadsec_f& l2, biquadsec_f& l3) : s{&l0, &l1, &l2, &l3}
    {
        static_assert(offsetof(biquadsec_f, a1) == 0 && offsetof(biquadsec_f, a2) == 1 * sizeof(float) &&
                      offsetof(biquadsec_f, b0) == 2 * sizeof(float) && offsetof(biquadsec_f, b1) == 3 * sizeof(float) &&
                      offsetof(biquadsec_f, b2) == 4 * sizeof(float) && offsetof(biquadsec_f, x1) == 5 * sizeof(float) &&
                      offsetof(biquadsec_f, x2) == 6 * sizeof(float) && offsetof(biquadsec_f, y1) == 7 * sizeof(float) &&
                      offsetof(biquadsec_f, y2) == 8 * sizeof(float));
        __m128 v[4];
        Coefficients::load({&l0, &l1, &l2, &l3}, v);
        a1 = v[0];
        a2 = v[1];
        b0 = v[2];
        b1 = v[3];
        b2 = lanesOf(l0.b2, l1.b2, l2.b2, l3.b2);
        States::load({&l0, &l1, &l2, &l3}, v);
        state = {v[0], v[1], v[2], v[3]};
    }

    ~SectionQuad() { States::store(state.x1, state.x2, state.y1, state.y2, s); }

    SectionQuad(const SectionQuad&) = delete;
    SectionQuad& operator=(const SectionQuad&) = delete;

    // biquadsec_f::process on every lane.
    [[gnu::always_inline]] __m128 process(__m128 x)
    {
        return sectionStep(b0, b1, b2, a1, a2, state.x1, state.x2, state.y1, state.y2, x);
    }

private:
    using Coefficients = QuadFields<biquadsec_f, 0>;  // a1, a2, b0, b1
    using States = QuadFields<biquadsec_f, 5>;  // x1, x2, y1, y2
    biquadsec_f* s[4];
    __m128 b0, b1, b2, a1, a2;

public:
    State state;
};

// The bookkeeping of a quad bank run as sections in series over count
// samples: before step kSeriesLag the second sections' lanes get back the
// state they had before their idle steps; at step count the first sections'
// lanes have taken their last sample, and their state then is what goes back
// to the sections when the run ends (made before the bank, ended before it).
template <class Quad>
class SeriesRun {
public:
    SeriesRun(Quad& quad, long count) : quad(quad), count(count), initial(quad.state), firstDone(quad.state) {}
    ~SeriesRun() { quad.state = Quad::State::splice(firstDone, quad.state); }

    SeriesRun(const SeriesRun&) = delete;
    SeriesRun& operator=(const SeriesRun&) = delete;

    long steps() const { return count + kSeriesLag; }

    // Call before step k, 0 <= k < steps().
    [[gnu::always_inline]] void beforeStep(long k)
    {
        if (k == kSeriesLag)
            quad.state = Quad::State::splice(quad.state, initial);
        if (k == count)
            firstDone = quad.state;
    }

private:
    Quad& quad;
    const long count;
    const typename Quad::State initial;
    typename Quad::State firstDone;
};

// A plain delay shorter than the chunk over one channel of interleaved pairs,
// in place, as delay_f::process per sample would leave both: each output is
// the input `size` samples earlier, the first `size` outputs are what the
// line held from its index on, and the line then holds the chunk's last
// `size` inputs in the order its index will reach them. Lines of a few
// samples wrap every few samples; as moves over the whole chunk they cost
// no bookkeeping per wrap. Needs size < count <= kChunk.
inline void delayChannelThroughShortLine(delay_f& line, float (*pairs)[2], int channel, long count)
{
    float* const buffer = line.buffer;
    const long size = line.size;
    float newest[kChunk];
    for (long j = 0; j < size; ++j)
        newest[j] = pairs[count - size + j][channel];
    for (long i = count - 1; i >= size; --i)
        pairs[i][channel] = pairs[i - size][channel];
    long slot = line.index;
    for (long j = 0; j < size; ++j) {
        pairs[j][channel] = buffer[slot];
        slot = slot + 1 == size ? 0 : slot + 1;
    }
    // The chunk ends count samples on, which is where the line's index
    // stops; the last `size` inputs fill the slots from there round.
    slot = (line.index + count) % size;
    line.index = slot;
    for (long j = 0; j < size; ++j) {
        buffer[slot] = newest[j];
        slot = slot + 1 == size ? 0 : slot + 1;
    }
}

// Runs a plain delay over one channel of interleaved pairs, in place: the
// read, write and step of delay_f::process per sample, taken in runs up to
// the line's wrap-around, so that no sample waits on the previous one's
// index.
inline void delayChannel(delay_f& line, float (*pairs)[2], int channel, long count)
{
    if (line.size < count && count <= kChunk) {
        delayChannelThroughShortLine(line, pairs, channel, count);
        return;
    }
    float* const buffer = line.buffer;
    long index = line.index;
    for (long i = 0; i < count;) {
        const long run = std::min(count - i, line.size - index);
        float* const slots = buffer + index;
        for (long j = 0; j < run; ++j, ++i) {
            const float y = slots[j];
            slots[j] = pairs[i][channel];
            pairs[i][channel] = y;
        }
        index += run;
        if (index >= line.size)
            index = 0;
    }
    line.index = index;
}

// The two ways a pass over interleaved left/right pairs takes its samples:
// four of each side in the lanes of a register, or one as a float.
struct FourSamples {
    using Lanes = __m128;
    static __m128 broadcast(float v) { return _mm_set1_ps(v); }
    static void split(const float (*pairs)[2], __m128& left, __m128& right)
    {
        const __m128 first = _mm_loadu_ps(pairs[0]);
        const __m128 second = _mm_loadu_ps(pairs[2]);
        left = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        right = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static __m128 load(const float* from) { return _mm_loadu_ps(from); }
    static void store(float* to, __m128 v) { _mm_storeu_ps(to, v); }
    static void join(__m128 left, __m128 right, float (*pairs)[2])
    {
        _mm_storeu_ps(pairs[0], _mm_unpacklo_ps(left, right));
        _mm_storeu_ps(pairs[2], _mm_unpackhi_ps(left, right));
    }
};

struct OneSample {
    using Lanes = float;
    static float broadcast(float v) { return v; }
    static void split(const float (*pairs)[2], float& left, float& right)
    {
        left = pairs[0][0];
        right = pairs[0][1];
    }
    static float load(const float* from) { return *from; }
    static void store(float* to, float v) { *to = v; }
    static void join(float left, float right, float (*pairs)[2])
    {
        pairs[0][0] = left;
        pairs[0][1] = right;
    }
};

// step(i, FourSamples()) for the samples from i on in fours, then
// step(i, OneSample()) for the rest: a pass's formula, written once as a
// generic step, runs on lanes and on the samples left over alike.
template <class Step>
[[gnu::always_inline]] inline void pairsPass(long count, Step step)
{
    long i = 0;
    for (; i + 4 <= count; i += 4)
        step(i, FourSamples());
    for (; i < count; ++i)
        step(i, OneSample());
}

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
