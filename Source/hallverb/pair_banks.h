// Two channels' filters side by side: lane 0 the left channel's section,
// lane 1 the right's (lanes 2 and 3 idle). Each lane runs the scalar step of
// its own section (biquadsec_f, onepole_f, dcblock_f::process) with the same
// products, sums and flushes in the same order, so a pair computes the bits
// the two sections would. The sections stay the record: a pair takes their
// state when made and gives it back when destroyed. Also the plain delay run
// over one channel of interleaved pairs.
#pragma once

#include "hallverb/delay_primitives.h"
#include "hallverb/filters.h"
#include "hallverb/lanes.h"

#if defined(HALLVERB_LANES)

namespace hallverb::lanes {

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

    [[gnu::always_inline]] __m128 process(__m128 x)
    {
        __m128 t = _mm_mul_ps(b0, x);
        t = _mm_add_ps(t, _mm_mul_ps(b1, x1));
        t = _mm_add_ps(t, _mm_mul_ps(b2, x2));
        t = _mm_sub_ps(t, _mm_mul_ps(a1, y1));
        t = _mm_sub_ps(t, _mm_mul_ps(a2, y2));
        const __m128 y = flushToZero4(t);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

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

    [[gnu::always_inline]] __m128 process(__m128 x)
    {
        const __m128 y = flushToZero4(_mm_add_ps(_mm_mul_ps(direct, x), state));
        state = flushToZero4(_mm_add_ps(_mm_mul_ps(pole, y), _mm_mul_ps(feed, x)));
        return y;
    }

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

    [[gnu::always_inline]] __m128 process(__m128 x)
    {
        const __m128 y = _mm_add_ps(_mm_mul_ps(coef, prevOut), _mm_sub_ps(x, prevIn));
        prevIn = x;
        prevOut = y;
        return flushToZero4(y);
    }

private:
    dcblock_f& l;
    dcblock_f& r;
    __m128 coef, prevIn, prevOut;
};

// Runs a plain delay over one channel of interleaved pairs, in place.
inline void delayChannel(delay_f& line, float (*pairs)[2], int channel, long count)
{
    for (long i = 0; i < count; ++i)
        pairs[i][channel] = line.process(pairs[i][channel]);
}

}  // namespace hallverb::lanes

#endif
