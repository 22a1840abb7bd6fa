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
    a pass gives the bits the separate vector passes gave. With SSE2 four
    samples go through at a time, each lane doing one sample's operations;
    the samples left over take the same operations one by one.
*/
namespace mixpasses
{
/** out[i] = from[i] x gain + add[i] */
inline void multiplyAdd (float* out, const float* from, float gain, const float* add, int count) noexcept
{
    int i = 0;
   #if defined(__SSE2__)
    const auto g = _mm_set1_ps (gain);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (from + i), g), _mm_loadu_ps (add + i)));
   #endif
    for (; i < count; ++i)
        out[i] = from[i] * gain + add[i];
}

/** out[i] = ((a[i] x ga + b[i] x gb) + c[i] x gc) x trim */
inline void threeWaySum (float* out,
                         const float* a, float ga,
                         const float* b, float gb,
                         const float* c, float gc,
                         float trim, int count) noexcept
{
    int i = 0;
   #if defined(__SSE2__)
    const auto vga = _mm_set1_ps (ga), vgb = _mm_set1_ps (gb), vgc = _mm_set1_ps (gc), vtrim = _mm_set1_ps (trim);
    for (; i + 4 <= count; i += 4)
    {
        const auto ab = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (a + i), vga), _mm_mul_ps (_mm_loadu_ps (b + i), vgb));
        const auto abc = _mm_add_ps (ab, _mm_mul_ps (_mm_loadu_ps (c + i), vgc));
        _mm_storeu_ps (out + i, _mm_mul_ps (abc, vtrim));
    }
   #endif
    for (; i < count; ++i)
        out[i] = ((a[i] * ga + b[i] * gb) + c[i] * gc) * trim;
}

/** dryAndOut[i] = (dryAndOut[i] x dryGain + wet[i] x wetGain) x outGain */
inline void blend (float* dryAndOut, float dryGain, const float* wet, float wetGain, float outGain, int count) noexcept
{
    int i = 0;
   #if defined(__SSE2__)
    const auto d = _mm_set1_ps (dryGain), w = _mm_set1_ps (wetGain), o = _mm_set1_ps (outGain);
    for (; i + 4 <= count; i += 4)
    {
        const auto mixed = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (dryAndOut + i), d), _mm_mul_ps (_mm_loadu_ps (wet + i), w));
        _mm_storeu_ps (dryAndOut + i, _mm_mul_ps (mixed, o));
    }
   #endif
    for (; i < count; ++i)
        dryAndOut[i] = (dryAndOut[i] * dryGain + wet[i] * wetGain) * outGain;
}
} // namespace mixpasses
