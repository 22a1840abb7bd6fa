// The warmth curve on eight lanes (WarmthCurveWide.h): the tanh steps of
// TanhLanesSteps.h on an AVX2 vocabulary, compiled with AVX2 encodings only
// inside the instruction set region, after every outside header.
#include "WarmthCurveWide.h"

#if defined(STAGELANES_WIDE)
 #include <cstring>
 #include <immintrin.h>

 #define HALLVERB_TARGET_AVX2 1
 #include "hallverb/lane_target_begin.h"

/** The vocabulary TanhLanesSteps.h is written in, on eight AVX2 lanes. */
namespace tanhlanes::eightLanes
{
using Floats = __m256;
using Words = __m256i;

inline Words words (int value) noexcept    { return _mm256_set1_epi32 (value); }
inline Floats floats (float value) noexcept { return _mm256_set1_ps (value); }
inline Floats asFloats (Words v) noexcept  { return _mm256_castsi256_ps (v); }
inline Words asWords (Floats v) noexcept   { return _mm256_castps_si256 (v); }

inline Floats add (Floats a, Floats b) noexcept { return _mm256_add_ps (a, b); }
inline Floats sub (Floats a, Floats b) noexcept { return _mm256_sub_ps (a, b); }
inline Floats mul (Floats a, Floats b) noexcept { return _mm256_mul_ps (a, b); }
inline Floats div (Floats a, Floats b) noexcept { return _mm256_div_ps (a, b); }
inline Floats bitOr (Floats a, Floats b) noexcept  { return _mm256_or_ps (a, b); }
inline Floats bitXor (Floats a, Floats b) noexcept { return _mm256_xor_ps (a, b); }

inline Words addWords (Words a, Words b) noexcept    { return _mm256_add_epi32 (a, b); }
inline Words subWords (Words a, Words b) noexcept    { return _mm256_sub_epi32 (a, b); }
inline Words shiftIntoExponent (Words k) noexcept    { return _mm256_slli_epi32 (k, 23); }
inline Words bitAnd (Words a, Words b) noexcept      { return _mm256_and_si256 (a, b); }
inline Words bitOr (Words a, Words b) noexcept       { return _mm256_or_si256 (a, b); }
inline Words andNot (Words a, Words b) noexcept      { return _mm256_andnot_si256 (a, b); } // ~a & b
inline Words lessThan (Words a, Words b) noexcept    { return _mm256_cmpgt_epi32 (b, a); }
inline Words greaterThan (Words a, Words b) noexcept { return _mm256_cmpgt_epi32 (a, b); }
inline Words equal (Words a, Words b) noexcept       { return _mm256_cmpeq_epi32 (a, b); }

/** Float to integer, truncated; integer to float. */
inline Words truncate (Floats v) noexcept { return _mm256_cvttps_epi32 (v); }
inline Floats toFloats (Words v) noexcept { return _mm256_cvtepi32_ps (v); }

/** mask ? a : b, lane by lane (mask lanes all ones or all zeros, so the
    blends that look at the top bit alone pick the same). */
inline Floats select (Words mask, Floats a, Floats b) noexcept
{
    return _mm256_blendv_ps (b, a, asFloats (mask));
}

inline Words select (Words mask, Words a, Words b) noexcept
{
    return _mm256_blendv_epi8 (b, a, mask);
}

inline bool anyLane (Words mask) noexcept { return _mm256_testz_si256 (mask, mask) == 0; }
} // namespace tanhlanes::eightLanes

 #define TANHLANES_WIDTH eightLanes
 #include "TanhLanesSteps.h"
 #undef TANHLANES_WIDTH

namespace
{
using namespace tanhlanes::eightLanes;

/** The vocabulary WarmthCurveShape.h is written in, on eight lanes. */
template <class V>
V everyLane (float c) noexcept;

template <>
inline Floats everyLane<Floats> (float c) noexcept { return floats (c); }

/** |y| per lane: the sign bit cleared, as std::abs does. */
inline Floats magnitude (Floats y) noexcept { return asFloats (bitAnd (asWords (y), words (0x7fffffff))); }

 #include "WarmthCurveShape.h"

/** The curve of two frames: shape of y = drive x, then tanh. */
Floats saturate (Floats drive, Floats x) noexcept
{
    return tanh (shape (mul (drive, x)));
}

/** The drives of two frames, d[0] to d[3] (even, odd, even, odd), spread
    over their lanes: [d0, d0, d1, d1, d2, d2, d3, d3]. */
Floats spreadDrives (const float* d) noexcept
{
    const auto four = _mm256_castps128_ps256 (_mm_loadu_ps (d));
    return _mm256_permutevar8x32_ps (four, _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3));
}
} // namespace

void warmthcurve::saturateEightLanes (float* frames, const float* drives, int numFrames) noexcept
{
    int i = 0;

    for (; i + 2 <= numFrames; i += 2)
        _mm256_storeu_ps (frames + 4 * i, saturate (spreadDrives (drives + 2 * i), _mm256_loadu_ps (frames + 4 * i)));

    // A last lone frame shares the register with silence.
    if (i < numFrames)
    {
        alignas (32) float lastFrames[8] {}, lastDrives[4] {};
        std::memcpy (lastFrames, frames + 4 * i, 4 * sizeof (float));
        std::memcpy (lastDrives, drives + 2 * i, 2 * sizeof (float));
        _mm256_store_ps (lastFrames, saturate (spreadDrives (lastDrives), _mm256_load_ps (lastFrames)));
        std::memcpy (frames + 4 * i, lastFrames, 4 * sizeof (float));
    }
}

void tanhlanes::tanhEightLanes (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i + 8 <= n; i += 8)
        _mm256_storeu_ps (out + i, tanh (_mm256_loadu_ps (in + i)));
}

 #include "hallverb/lane_target_end.h"
#endif
