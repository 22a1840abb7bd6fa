// Four float lanes in one SSE2 register: the helpers the engine's
// lane-parallel banks share.
//
// Every helper performs per lane exactly the IEEE operation its scalar
// counterpart performs, so a bank that runs independent filters, lines or
// oscillators side by side computes the same bits as running them one after
// the other. SSE2 is part of every x86-64 processor; elsewhere the banks are
// not built and the models take their scalar paths.
#pragma once

#if defined(__SSE2__)
#define HALLVERB_LANES 1
#include <emmintrin.h>

namespace hallverb::lanes {

// flushToZero on four lanes, the same magnitude test: SSE2 only compares
// signed integers, so "m - 0x00800000 < 0x7F000000 unsigned" is written with
// both sides' sign bits flipped, m + 0x7F800000 < (int) 0xFF000000.
inline __m128 flushToZero4(__m128 x)
{
    const __m128i bits = _mm_castps_si128(x);
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    const __m128i shifted = _mm_add_epi32(magnitude, _mm_set1_epi32(0x7F800000));
    const __m128i normal = _mm_cmplt_epi32(shifted, _mm_set1_epi32(-0x01000000));
    const __m128i zero = _mm_cmpeq_epi32(magnitude, _mm_setzero_si128());
    return _mm_castsi128_ps(_mm_and_si128(bits, _mm_or_si128(normal, zero)));
}

inline __m128 broadcast(float v)
{
    return _mm_set1_ps(v);
}

inline float lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}

template <int Lane>
inline float lane(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}

}  // namespace hallverb::lanes
#endif
