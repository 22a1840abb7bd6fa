// The lane vocabulary of the engine's lane bodies, compiled once per
// instruction set inside that set's namespace (lane_target_begin.h): the
// four-lane flush of the set, and blocks of consecutive samples in the lanes
// of one register, kBlock samples per register, four in the SSE2 build and
// eight in the AVX2 and AVX-512 builds.
//
// A line read over a block is a "time block": lane j holds sample t0 + j.
// A recursion cannot run along those lanes, so the banks turn kBlock time
// blocks of kBlock lines into kBlock "line blocks" (lane k holds line k at
// one sample) with transposeBlocks, run the recursion there, and turn the
// results back the same way. Transposes only move values; every lane of
// every arithmetic helper is one IEEE operation of the scalar step.
#pragma once

#include "hallverb/delay_primitives.h"
#include "hallverb/lanes.h"
#include "hallverb/steps.h"

#include <cstdint>
#include <utility>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

using namespace lanes;

// Samples a lane body takes per pass of its stages.
constexpr long kChunk = 256;

#if defined(HALLVERB_TARGET_WIDE)
using Block = __m256;
using BlockInt = __m256i;
constexpr int kBlock = 8;

inline Block loadBlock(const float* p) { return _mm256_loadu_ps(p); }
inline void storeBlock(float* p, Block v) { _mm256_storeu_ps(p, v); }
inline Block broadcastBlock(float v) { return _mm256_set1_ps(v); }
inline Block zeroBlock() { return _mm256_setzero_ps(); }
inline Block add(Block a, Block b) { return _mm256_add_ps(a, b); }
inline Block sub(Block a, Block b) { return _mm256_sub_ps(a, b); }
inline Block mul(Block a, Block b) { return _mm256_mul_ps(a, b); }
// mask lanes all ones take a, the others b.
inline Block select(Block mask, Block a, Block b) { return _mm256_blendv_ps(b, a, mask); }

inline BlockInt loadWholes(const std::int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// The smallest of the eight, in every lane.
inline BlockInt lowestWhole(BlockInt v)
{
    v = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_min_epi32(v, _mm256_permute2x128_si256(v, v, 0x01));
}

inline Block aboveMask(BlockInt v, BlockInt lowest) { return _mm256_castsi256_ps(_mm256_cmpgt_epi32(v, lowest)); }

// Whether no lane of a mask (all ones or all zeros per lane) is set.
inline bool noLane(Block mask) { return _mm256_testz_ps(mask, mask) != 0; }

// Indices moved on by kBlock, wrapped once where they reach their size.
inline void advanceIndices(std::int32_t* index, const std::int32_t* size)
{
    const __m256i sizes = _mm256_load_si256(reinterpret_cast<const __m256i*>(size));
    const __m256i moved = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(index)),
                                           _mm256_set1_epi32(kBlock));
    const __m256i wrap = _mm256_andnot_si256(_mm256_cmpgt_epi32(sizes, moved), sizes);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_sub_epi32(moved, wrap));
}

inline std::int32_t firstWhole(BlockInt v) { return _mm256_cvtsi256_si32(v); }

// Rows become columns: r[k] lane j takes r[j] lane k.
inline void transposeBlocks(Block (&r)[kBlock])
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Left and right of kBlock interleaved pairs as two time blocks, and back.
inline void splitPairs(const float (*pairs)[2], Block& left, Block& right)
{
    const __m256 a = _mm256_loadu_ps(pairs[0]);
    const __m256 b = _mm256_loadu_ps(pairs[4]);
    const __m256d even = _mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256d odd = _mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    left = _mm256_castpd_ps(_mm256_permute4x64_pd(even, _MM_SHUFFLE(3, 1, 2, 0)));
    right = _mm256_castpd_ps(_mm256_permute4x64_pd(odd, _MM_SHUFFLE(3, 1, 2, 0)));
}

inline void joinPairs(Block left, Block right, float (*pairs)[2])
{
    const __m256 low = _mm256_unpacklo_ps(left, right);   // pairs 0 1 | 4 5
    const __m256 high = _mm256_unpackhi_ps(left, right);  // pairs 2 3 | 6 7
    _mm256_storeu_ps(pairs[0], _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(pairs[4], _mm256_permute2f128_ps(low, high, 0x31));
}

#else
using Block = __m128;
using BlockInt = __m128i;
constexpr int kBlock = 4;

inline Block loadBlock(const float* p) { return _mm_loadu_ps(p); }
inline void storeBlock(float* p, Block v) { _mm_storeu_ps(p, v); }
inline Block broadcastBlock(float v) { return _mm_set1_ps(v); }
inline Block zeroBlock() { return _mm_setzero_ps(); }
inline Block add(Block a, Block b) { return _mm_add_ps(a, b); }
inline Block sub(Block a, Block b) { return _mm_sub_ps(a, b); }
inline Block mul(Block a, Block b) { return _mm_mul_ps(a, b); }
inline Block select(Block mask, Block a, Block b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

inline BlockInt loadWholes(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// SSE2 has no 32-bit minimum: a comparison picks the smaller of each pair.
inline BlockInt smallerOf(BlockInt a, BlockInt b)
{
    const __m128i aGreater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aGreater, b), _mm_andnot_si128(aGreater, a));
}

inline BlockInt lowestWhole(BlockInt v)
{
    v = smallerOf(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    return smallerOf(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}

inline Block aboveMask(BlockInt v, BlockInt lowest) { return _mm_castsi128_ps(_mm_cmpgt_epi32(v, lowest)); }

inline bool noLane(Block mask) { return _mm_movemask_ps(mask) == 0; }

inline void advanceIndices(std::int32_t* index, const std::int32_t* size)
{
    const __m128i sizes = _mm_load_si128(reinterpret_cast<const __m128i*>(size));
    const __m128i moved = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(index)), _mm_set1_epi32(kBlock));
    const __m128i wrap = _mm_andnot_si128(_mm_cmpgt_epi32(sizes, moved), sizes);
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_sub_epi32(moved, wrap));
}

inline std::int32_t firstWhole(BlockInt v) { return _mm_cvtsi128_si32(v); }

inline void transposeBlocks(Block (&r)[kBlock])
{
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
}

inline void splitPairs(const float (*pairs)[2], Block& left, Block& right)
{
    const __m128 a = _mm_loadu_ps(pairs[0]);
    const __m128 b = _mm_loadu_ps(pairs[2]);
    left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

inline void joinPairs(Block left, Block right, float (*pairs)[2])
{
    _mm_storeu_ps(pairs[0], _mm_unpacklo_ps(left, right));
    _mm_storeu_ps(pairs[2], _mm_unpackhi_ps(left, right));
}
#endif

// The block whose lane k holds valueOf(first + k), built in registers. The
// banks gather their lines' state into blocks at every call; stored one float
// at a time and loaded back as a block, it would wait for every store to
// retire (a load is not forwarded from several stores), which at small
// blocks costs more than the gather itself. Only moves values.
template <class ValueOf, int... K>
[[gnu::always_inline]] inline Block laneBlockOf(int first, const ValueOf& valueOf, std::integer_sequence<int, K...>)
{
#if defined(HALLVERB_TARGET_WIDE)
    return _mm256_setr_ps(valueOf(first + K)...);
#else
    return _mm_setr_ps(valueOf(first + K)...);
#endif
}

template <class ValueOf>
[[gnu::always_inline]] inline Block laneBlock(int first, const ValueOf& valueOf)
{
    return laneBlockOf(first, valueOf, std::make_integer_sequence<int, kBlock>());
}

// laneBlock's integer form, stored at `to` (aligned): the banks' index state,
// which they load back as blocks when they advance it.
template <class ValueOf, int... K>
[[gnu::always_inline]] inline void storeLaneIntsOf(std::int32_t* to, int first, const ValueOf& valueOf,
                                   std::integer_sequence<int, K...>)
{
#if defined(HALLVERB_TARGET_WIDE)
    _mm256_store_si256(reinterpret_cast<__m256i*>(to), _mm256_setr_epi32(valueOf(first + K)...));
#else
    _mm_store_si128(reinterpret_cast<__m128i*>(to), _mm_setr_epi32(valueOf(first + K)...));
#endif
}

template <class ValueOf>
[[gnu::always_inline]] inline void storeLaneInts(std::int32_t* to, int first, const ValueOf& valueOf)
{
    storeLaneIntsOf(to, first, valueOf, std::make_integer_sequence<int, kBlock>());
}

// f(std::integral_constant<int, 0>()) ... f(...<N - 1>()): loops whose
// index must be a constant in every step (array slots, lane choices).
template <class F, int... I>
[[gnu::always_inline]] inline void unrolledSteps(F&& f, std::integer_sequence<int, I...>)
{
    (f(std::integral_constant<int, I>()), ...);
}

template <int N, class F>
[[gnu::always_inline]] inline void unrolled(F&& f)
{
    unrolledSteps(f, std::make_integer_sequence<int, N>());
}

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
