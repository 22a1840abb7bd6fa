#pragma once

#include <cmath> // also defines __GLIBC__ where the C library is glibc

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/**
    tanh on float lanes that gives, for every one of the 2^32 inputs, the bits
    of the GNU C library's tanhf (x86-64): the warmth curve's lanes call it
    where they would otherwise leave the lanes for one library call a value.

    The library's float tanh and the expm1 it calls are fdlibm's (the notice
    below is the one their source carries). This is that algorithm operation
    for operation, in the same float operations and the same order, without
    fused multiply-adds (the build's -ffp-contract=off keeps the compiler from
    making any): every branch of the library becomes a range mask, every lane
    computes each range's result and the mask picks the one its input takes.
    Same operations also mean the same behaviour under the processor's
    flush-to-zero and denormals-are-zero mode. The result assumes rounding to
    nearest, which no host changes.

    Only the ranges of expm1 that tanh reaches are kept: 2 |x| for
    1 <= |x| < 22 (so k from 3 to 63 in the argument reduction) and -2 |x|
    for 2^-55 <= |x| < 1 (k from -3 to 0).

    A test compares it with the C library over every float input, in the
    default mode and in the processor's; a C library that computes tanhf
    differently fails that test rather than quietly moving the lanes away from
    the scalar curve. Where the C library is not glibc the lanes call it value
    by value instead (matchesCLibrary).

    The steps are written once (TanhLanesSteps.h) on a small vocabulary of
    lane operations: here on four SSE2 lanes, in WarmthCurveWide.cpp on eight
    AVX2 lanes, which the warmth stage runs where the kernel path does.

    Cost: about 80 instructions and two divisions per four or eight values (a
    dozen when none of them lies between 2^-55 and 22), against one library
    call with its branches per value. In the warmth stage at 50 % the four
    lanes took about 125 instructions per stereo frame off the library calls'
    cost, the eight lanes about 90 more (scripts/bench-instructions.sh).

    ====================================================
    Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.

    Developed at SunPro, a Sun Microsystems, Inc. business.
    Permission to use, copy, modify, and distribute this
    software is freely granted, provided that this notice
    is preserved.
    ====================================================
*/
namespace tanhlanes
{
#if defined(__GLIBC__)
inline constexpr bool matchesCLibrary = true;
#else
inline constexpr bool matchesCLibrary = false;
#endif

#if defined(__SSE2__)
/** The vocabulary TanhLanesSteps.h is written in, on four SSE2 lanes. */
namespace fourLanes
{
using Floats = __m128;
using Words = __m128i;

inline Words words (int value) noexcept    { return _mm_set1_epi32 (value); }
inline Floats floats (float value) noexcept { return _mm_set1_ps (value); }
inline Floats asFloats (Words v) noexcept  { return _mm_castsi128_ps (v); }
inline Words asWords (Floats v) noexcept   { return _mm_castps_si128 (v); }

inline Floats add (Floats a, Floats b) noexcept { return _mm_add_ps (a, b); }
inline Floats sub (Floats a, Floats b) noexcept { return _mm_sub_ps (a, b); }
inline Floats mul (Floats a, Floats b) noexcept { return _mm_mul_ps (a, b); }
inline Floats div (Floats a, Floats b) noexcept { return _mm_div_ps (a, b); }
inline Floats bitOr (Floats a, Floats b) noexcept  { return _mm_or_ps (a, b); }
inline Floats bitXor (Floats a, Floats b) noexcept { return _mm_xor_ps (a, b); }

inline Words addWords (Words a, Words b) noexcept    { return _mm_add_epi32 (a, b); }
inline Words subWords (Words a, Words b) noexcept    { return _mm_sub_epi32 (a, b); }
inline Words shiftIntoExponent (Words k) noexcept    { return _mm_slli_epi32 (k, 23); }
inline Words bitAnd (Words a, Words b) noexcept      { return _mm_and_si128 (a, b); }
inline Words bitOr (Words a, Words b) noexcept       { return _mm_or_si128 (a, b); }
inline Words andNot (Words a, Words b) noexcept      { return _mm_andnot_si128 (a, b); } // ~a & b
inline Words lessThan (Words a, Words b) noexcept    { return _mm_cmplt_epi32 (a, b); }
inline Words greaterThan (Words a, Words b) noexcept { return _mm_cmpgt_epi32 (a, b); }
inline Words equal (Words a, Words b) noexcept       { return _mm_cmpeq_epi32 (a, b); }

/** Float to integer, truncated; integer to float. */
inline Words truncate (Floats v) noexcept { return _mm_cvttps_epi32 (v); }
inline Floats toFloats (Words v) noexcept { return _mm_cvtepi32_ps (v); }

/** mask ? a : b, lane by lane (mask lanes all ones or all zeros). */
inline Floats select (Words mask, Floats a, Floats b) noexcept
{
    const auto m = asFloats (mask);
    return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b));
}

inline Words select (Words mask, Words a, Words b) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
}

inline bool anyLane (Words mask) noexcept { return _mm_movemask_epi8 (mask) != 0; }
} // namespace fourLanes
#endif
} // namespace tanhlanes

#if defined(__SSE2__)
 #define TANHLANES_WIDTH fourLanes
 #include "TanhLanesSteps.h"
 #undef TANHLANES_WIDTH

namespace tanhlanes
{
/** The C library's tanhf on four lanes (see the comment above). */
using fourLanes::tanh;
} // namespace tanhlanes
#endif
