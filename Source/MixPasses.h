#pragma once

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/**
    The sums and products that join the audio path's signals, one pass each
    over a block instead of one pass per operation.

    Every output sample is formed by the operations the comment of each
    function writes out, in that order and with one rounding each (the
    build never contracts a product and a sum into one fused operation), so
    a pass gives the bits the separate vector passes gave. Each formula is
    written once, as a step on a lane type: with SSE2 it runs on four samples
    at a time, each lane doing one sample's operations, and on the samples
    left over one by one.
*/
namespace mixpasses
{
namespace detail
{
#if defined(__SSE2__)
struct FourSamples
{
    static __m128 load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static __m128 all (float v) noexcept { return _mm_set1_ps (v); }
    static void store (float* p, __m128 v) noexcept { _mm_storeu_ps (p, v); }
};
#endif

struct OneSample
{
    static float load (const float* p) noexcept { return *p; }
    static float all (float v) noexcept { return v; }
    static void store (float* p, float v) noexcept { *p = v; }
};

/** step (i, FourSamples()) from i on in fours, then step (i, OneSample()). */
template <class Step>
inline void pass (int count, Step&& step) noexcept
{
    int i = 0;
   #if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
        step (i, FourSamples());
   #endif
    for (; i < count; ++i)
        step (i, OneSample());
}
} // namespace detail

/** out[i] = from[i] x gain + add[i] */
inline void multiplyAdd (float* out, const float* from, float gain, const float* add, int count) noexcept
{
    detail::pass (count, [&] (int i, auto samples)
    {
        using S = decltype (samples);
        S::store (out + i, S::load (from + i) * S::all (gain) + S::load (add + i));
    });
}

/** out[i] = ((a[i] x ga + b[i] x gb) + c[i] x gc) x trim */
inline void threeWaySum (float* out,
                         const float* a, float ga,
                         const float* b, float gb,
                         const float* c, float gc,
                         float trim, int count) noexcept
{
    detail::pass (count, [&] (int i, auto samples)
    {
        using S = decltype (samples);
        const auto ab = S::load (a + i) * S::all (ga) + S::load (b + i) * S::all (gb);
        S::store (out + i, (ab + S::load (c + i) * S::all (gc)) * S::all (trim));
    });
}

/** dryAndOut[i] = (dryAndOut[i] x dryGain + wet[i] x wetGain) x outGain */
inline void blend (float* dryAndOut, float dryGain, const float* wet, float wetGain, float outGain, int count) noexcept
{
    detail::pass (count, [&] (int i, auto samples)
    {
        using S = decltype (samples);
        const auto mixed = S::load (dryAndOut + i) * S::all (dryGain) + S::load (wet + i) * S::all (wetGain);
        S::store (dryAndOut + i, mixed * S::all (outGain));
    });
}
} // namespace mixpasses
