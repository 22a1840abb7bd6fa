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

#include "hallverb/steps.h"

// The same loops with AVX2 encodings, and again with AVX-512 ones, compiled
// beside the SSE2 ones and chosen at run time where the processor has the
// instructions (GCC and Clang on x86-64).
#if defined(__x86_64__) && defined(__GNUC__)
#define HALLVERB_LANES_AVX2 1
#define HALLVERB_LANES_AVX512 1
#include <immintrin.h>
#endif

namespace hallverb::lanes {

// flushToZero on four lanes: the same rule, the same bits (steps.h).
inline __m128 flushToZero4(__m128 x)
{
    return steps::flush(x);
}

#if defined(HALLVERB_LANES_AVX512)
// The instruction sets of the AVX-512 lane loops: foundation, the 128- and
// 256-bit forms, and the class test of DQ.
#define HALLVERB_AVX512_TARGET "avx2,avx512f,avx512vl,avx512dq"
#endif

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

// Left and right in lanes 0 and 1: the form of the two-channel banks. Lanes
// 2 and 3 hold copies, which no bank reads. (Zeroing them would compile to a
// register form of vmovq that valgrind, which the instruction counts run
// under, cannot decode.)
inline __m128 pairOf(float left, float right)
{
    return _mm_unpacklo_ps(_mm_set1_ps(left), _mm_set1_ps(right));
}

// A left/right pair stored next to each other in memory. (Moved as one
// double: the 64-bit integer moves can turn into a register form of vmovq
// that valgrind, which the instruction counts run under, cannot decode.)
inline __m128 loadPair(const float* p)
{
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
}

inline void storePair(float* p, __m128 v)
{
    _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v));
}

// Lanes 0 and 1 exchanged.
inline __m128 swapPair(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1));
}

// One float from each of four places, in lanes 0 to 3.
inline __m128 gather4(const float* a, const float* b, const float* c, const float* d)
{
    return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b)),
                         _mm_unpacklo_ps(_mm_load_ss(c), _mm_load_ss(d)));
}

// Lanes 0 to 3 to four places.
inline void scatter4(__m128 v, float* a, float* b, float* c, float* d)
{
    _mm_store_ss(a, v);
    _mm_store_ss(b, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ss(c, _mm_movehl_ps(v, v));
    _mm_store_ss(d, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}

}  // namespace hallverb::lanes
#endif
