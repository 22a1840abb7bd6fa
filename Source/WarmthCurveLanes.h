#pragma once

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__SSE2__)
namespace warmthcurve
{
/** The warmth stage's curve, tanh (0.85 y + 0.15 y |y|) with y = drive x, on
    the oversampler's lanes [left even, right even, left odd, right odd]: the
    even up-sampled frame with drive `even`, the odd one with `odd`. Every lane
    makes the scalar curve's products and sum in its order; tanh is the C
    library's, value by value, as the scalar curve calls it. */
inline __m128 saturateLanes (float even, float odd, __m128 x) noexcept
{
    const auto y = _mm_mul_ps (_mm_setr_ps (even, even, odd, odd), x);
    const auto magnitude = _mm_and_ps (y, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    const auto v = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.85f), y),
                               _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (0.15f), y), magnitude));

    alignas (16) float values[4];
    _mm_store_ps (values, v);

    for (auto& value : values)
        value = std::tanh (value);

    return _mm_load_ps (values);
}
} // namespace warmthcurve
#endif
