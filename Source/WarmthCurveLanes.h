#pragma once

#include "TanhLanes.h"

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace warmthcurve
{
/** A constant in every lane of V: a float or double, or an SSE2 register. */
template <class V>
V everyLane (float c) noexcept { return static_cast<V> (c); }

inline float magnitude (float y) noexcept   { return std::abs (y); }
inline double magnitude (double y) noexcept { return std::abs (y); }

#if defined(__SSE2__)
template <>
inline __m128 everyLane<__m128> (float c) noexcept { return _mm_set1_ps (c); }

/** |y| per lane: the sign bit cleared, as std::abs does. */
inline __m128 magnitude (__m128 y) noexcept
{
    return _mm_and_ps (y, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}
#endif

#include "WarmthCurveShape.h"

#if defined(__SSE2__)
/** The warmth stage's curve, tanh (shape (y)) with y = drive x, on four
    lanes. tanh gives the C library's bits: on the lanes where they are
    reproduced (TanhLanes.h), else through the library value by value as the
    scalar curve calls it. */
inline __m128 saturate (__m128 drive, __m128 x) noexcept
{
    const auto v = shape (_mm_mul_ps (drive, x));

    if constexpr (tanhlanes::matchesCLibrary)
        return tanhlanes::tanh (v);

    alignas (16) float values[4];
    _mm_store_ps (values, v);

    for (auto& value : values)
        value = std::tanh (value);

    return _mm_load_ps (values);
}

/** The curve over a piece of up-sampled frames in the oversampler's lane
    order (OversamplerLanes), in place: frame after frame the four values
    [left even, right even, left odd, right odd], 16-byte aligned. drives
    holds the drive of every up-sampled frame in turn, two per input frame
    (even, odd); both channels of a frame share it. */
inline void saturateLanes (float* frames, const float* drives, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const auto even = drives[2 * i], odd = drives[2 * i + 1];
        const auto x = _mm_load_ps (frames + 4 * i);
        _mm_store_ps (frames + 4 * i, saturate (_mm_setr_ps (even, even, odd, odd), x));
    }
}
#endif
} // namespace warmthcurve
