#pragma once

#include "BiquadSection.h"
#include "StageLanes.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/**
    A section bank: the second-order sections of the two channels of a stereo
    signal stepped side by side on SSE2 lanes.

    One section's recursion on one channel is a chain of dependent operations;
    independent chains share a register so that they cost one instruction
    stream:
    - one section (runSections): lanes [left, right]; the upper two lanes are
      idle.
    - two sections in series (runSectionsInSeries): lanes [first left, first
      right, second left, second right], the second section one sample behind
      the first, so each step hands the first section's output straight to the
      second without a pass through memory. The first section's first sample
      and the second section's last sample of a run are stepped on their own.

    Every lane performs exactly BiquadState::process (the same products and
    sums in the same order, no fused multiply-add), so samples and states come
    out bit for bit as the scalar loops give them. Those loops, processSections
    and the series reference below, run where the lanes are not built or not
    chosen and for a channel without a partner.
*/
namespace sectionlanes
{
/** The scalar reference of runSectionsInSeries: the whole run through the
    first section, then through the second. */
inline void processSectionsInSeries (const BiquadCoefficients& first, BiquadState* firstStates,
                                     const BiquadCoefficients& second, BiquadState* secondStates,
                                     float* const* channels, int numChannels, int start, int end) noexcept
{
    processSections (first, firstStates, channels, numChannels, start, end);
    processSections (second, secondStates, channels, numChannels, start, end);
}

#if defined(__SSE2__)
namespace detail
{
/** Coefficients per lane: the first set in lanes 0 and 1, the second in 2 and 3. */
struct LaneCoefficients
{
    __m128 b0, b1, b2, a1, a2;

    LaneCoefficients (const BiquadCoefficients& lower, const BiquadCoefficients& upper) noexcept
        : b0 (_mm_setr_ps (lower.b0, lower.b0, upper.b0, upper.b0)),
          b1 (_mm_setr_ps (lower.b1, lower.b1, upper.b1, upper.b1)),
          b2 (_mm_setr_ps (lower.b2, lower.b2, upper.b2, upper.b2)),
          a1 (_mm_setr_ps (lower.a1, lower.a1, upper.a1, upper.a1)),
          a2 (_mm_setr_ps (lower.a2, lower.a2, upper.a2, upper.a2))
    {
    }
};

/** The two state values of four sections, one per lane. */
struct LaneStates
{
    __m128 s0, s1;

    LaneStates (const BiquadState& l0, const BiquadState& l1, const BiquadState& l2, const BiquadState& l3) noexcept
        : s0 (_mm_setr_ps (l0.s0, l1.s0, l2.s0, l3.s0)),
          s1 (_mm_setr_ps (l0.s1, l1.s1, l2.s1, l3.s1))
    {
    }

    void storeTo (BiquadState& l0, BiquadState& l1, BiquadState& l2, BiquadState& l3) const noexcept
    {
        alignas (16) float v0[4], v1[4];
        _mm_store_ps (v0, s0);
        _mm_store_ps (v1, s1);
        l0 = { v0[0], v1[0] };
        l1 = { v0[1], v1[1] };
        l2 = { v0[2], v1[2] };
        l3 = { v0[3], v1[3] };
    }

    /** BiquadState::process on every lane. */
    __m128 process (const LaneCoefficients& c, __m128 x) noexcept
    {
        return biquadStep (c.b0, c.b1, c.b2, c.a1, c.a2, s0, s1, x);
    }
};

/** [l[i], r[i], 0, 0] */
inline __m128 loadStereo (const float* l, const float* r, int i) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i));
}

/** Lanes 0 and 1 of v into l[i] and r[i]. */
inline void storeStereo (__m128 v, float* l, float* r, int i) noexcept
{
    _mm_store_ss (l + i, v);
    _mm_store_ss (r + i, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
}

inline void runStereo (const BiquadCoefficients& c, BiquadState* states, float* l, float* r, int start, int end) noexcept
{
    const LaneCoefficients lanes (c, c);
    BiquadState idle;
    LaneStates s (states[0], states[1], idle, idle);

    for (int i = start; i < end; ++i)
        storeStereo (s.process (lanes, loadStereo (l, r, i)), l, r, i);

    s.storeTo (states[0], states[1], idle, idle);
}

/** The two sections in series over [start, end) on one lane register, with
    leave (v, i) called for each sample in order as it leaves the second
    section, its left and right values in lanes 0 and 1 of v; leave stores
    it, after any steps of its own (the processor's single pass over the wet
    path's last stages ducks and shelves it first). */
template <class Leave>
[[gnu::always_inline]] inline void runStereoInSeriesThen (const BiquadCoefficients& first, BiquadState* firstStates,
                                                          const BiquadCoefficients& second, BiquadState* secondStates,
                                                          const float* l, const float* r, int start, int end,
                                                          Leave&& leave) noexcept
{
    // The first section's first sample, before the second has anything to do.
    const auto enteringL = firstStates[0].process (first, l[start]);
    const auto enteringR = firstStates[1].process (first, r[start]);
    auto firstOut = _mm_setr_ps (enteringL, enteringR, 0.0f, 0.0f);

    const LaneCoefficients lanes (first, second);
    LaneStates s (firstStates[0], firstStates[1], secondStates[0], secondStates[1]);

    for (int i = start + 1; i < end; ++i)
    {
        // [first section's input at i, second section's input at i - 1]
        const auto x = _mm_movelh_ps (loadStereo (l, r, i), firstOut);
        const auto out = s.process (lanes, x);
        leave (_mm_movehl_ps (out, out), i - 1);
        firstOut = out;
    }

    s.storeTo (firstStates[0], firstStates[1], secondStates[0], secondStates[1]);

    // The second section's last sample, after the first has finished.
    alignas (16) float leaving[4];
    _mm_store_ps (leaving, firstOut);
    const auto lastL = secondStates[0].process (second, leaving[0]);
    const auto lastR = secondStates[1].process (second, leaving[1]);
    leave (_mm_setr_ps (lastL, lastR, 0.0f, 0.0f), end - 1);
}

inline void runStereoInSeries (const BiquadCoefficients& first, BiquadState* firstStates,
                               const BiquadCoefficients& second, BiquadState* secondStates,
                               float* l, float* r, int start, int end) noexcept
{
    runStereoInSeriesThen (first, firstStates, second, secondStates, l, r, start, end,
                           [l, r] (__m128 v, int i) { storeStereo (v, l, r, i); });
}
} // namespace detail
#endif

/** Steps one section per channel over samples [start, end) with fixed
    coefficients; the same result as processSections. */
inline void runSections (const BiquadCoefficients& c, BiquadState* states, float* const* channels,
                         int numChannels, int start, int end) noexcept
{
   #if defined(__SSE2__)
    if (stagelanes::active() && start < end)
    {
        int ch = 0;
        for (; ch + 1 < numChannels; ch += 2)
            detail::runStereo (c, states + ch, channels[ch], channels[ch + 1], start, end);

        if (ch < numChannels)
            processSections (c, states + ch, channels + ch, 1, start, end);

        return;
    }
   #endif

    processSections (c, states, channels, numChannels, start, end);
}

/** Steps two sections in series per channel over samples [start, end): the
    same result as the whole run through the first and then the second. */
inline void runSectionsInSeries (const BiquadCoefficients& first, BiquadState* firstStates,
                                 const BiquadCoefficients& second, BiquadState* secondStates,
                                 float* const* channels, int numChannels, int start, int end) noexcept
{
   #if defined(__SSE2__)
    if (stagelanes::active() && start < end)
    {
        int ch = 0;
        for (; ch + 1 < numChannels; ch += 2)
            detail::runStereoInSeries (first, firstStates + ch, second, secondStates + ch,
                                       channels[ch], channels[ch + 1], start, end);

        if (ch < numChannels)
            processSectionsInSeries (first, firstStates + ch, second, secondStates + ch, channels + ch, 1, start, end);

        return;
    }
   #endif

    processSectionsInSeries (first, firstStates, second, secondStates, channels, numChannels, start, end);
}
} // namespace sectionlanes
