#pragma once

#include <cmath> // also defines __GLIBC__ where the C library is glibc

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/**
    tanh on four float lanes that gives, for every one of the 2^32 inputs, the
    bits of the GNU C library's tanhf (x86-64): the warmth curve's lanes call it
    where they would otherwise leave the lanes for four library calls.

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

    Cost, SSE2: about 80 instructions and two divisions per four values (a
    dozen when none of the four lies between 2^-55 and 22), against four
    library calls with their branches; in the warmth stage at 50 % that is
    about 125 fewer instructions per stereo frame and about a fifth less time
    for the whole processor (build/bench/plugin_bench).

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
namespace detail
{
inline __m128i words (int value) noexcept  { return _mm_set1_epi32 (value); }
inline __m128 floats (float value) noexcept { return _mm_set1_ps (value); }
inline __m128 asFloats (__m128i v) noexcept { return _mm_castsi128_ps (v); }
inline __m128i asWords (__m128 v) noexcept  { return _mm_castps_si128 (v); }

/** mask ? a : b, lane by lane (mask lanes all ones or all zeros). */
inline __m128 select (__m128i mask, __m128 a, __m128 b) noexcept
{
    const auto m = asFloats (mask);
    return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b));
}

inline __m128i select (__m128i mask, __m128i a, __m128i b) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
}

/** Adds k to the exponent of y, as the library does on y's bit pattern. */
inline __m128 scaleByPowerOfTwo (__m128 y, __m128i k) noexcept
{
    return asFloats (_mm_add_epi32 (asWords (y), _mm_slli_epi32 (k, 23)));
}

/** fdlibm's expm1f for the arguments tanh hands it (see the class comment). */
inline __m128 expm1ForTanh (__m128 x) noexcept
{
    const auto hx = _mm_and_si128 (asWords (x), words (0x7fffffff));
    const auto negative = _mm_cmplt_epi32 (asWords (x), words (0));

    // Argument reduction: x = k ln2 + r, with r carried as hi - lo and c the
    // rounding error of that difference. |x| <= 0.5 ln2 takes k = 0 (then
    // r = x, c = 0), a negative x up to 1.5 ln2 takes k = -1, the rest
    // k = x / ln2 rounded half away from zero (truncated after adding 0.5).
    const auto reducesToZero = _mm_cmplt_epi32 (hx, words (0x3eb17219));
    const auto reducesToMinusOne = _mm_and_si128 (negative, _mm_cmplt_epi32 (hx, words (0x3f851592)));
    const auto half = select (negative, floats (-0.5f), floats (0.5f));
    const auto rounded = _mm_cvttps_epi32 (_mm_add_ps (half, _mm_mul_ps (floats (1.4426950216e+00f), x)));
    const auto k = select (reducesToZero, words (0), select (reducesToMinusOne, words (-1), rounded));

    const auto t = _mm_cvtepi32_ps (k);
    const auto hi = _mm_sub_ps (x, _mm_mul_ps (t, floats (6.9313812256e-01f)));
    const auto lo = _mm_mul_ps (t, floats (9.0580006145e-06f));
    const auto r = _mm_sub_ps (hi, lo);
    const auto c = _mm_sub_ps (_mm_sub_ps (hi, r), lo);

    // expm1 of r in the primary range.
    const auto hfx = _mm_mul_ps (r, floats (0.5f));
    const auto hxs = _mm_mul_ps (r, hfx);
    auto r1 = _mm_add_ps (_mm_mul_ps (hxs, floats (-2.0109921195e-07f)), floats (4.0082177293e-06f));
    r1 = _mm_add_ps (_mm_mul_ps (r1, hxs), floats (-7.9365076090e-05f));
    r1 = _mm_add_ps (_mm_mul_ps (r1, hxs), floats (1.5873016091e-03f));
    r1 = _mm_add_ps (_mm_mul_ps (r1, hxs), floats (-3.3333335072e-02f));
    r1 = _mm_add_ps (_mm_mul_ps (r1, hxs), floats (1.0f));
    const auto tt = _mm_sub_ps (floats (3.0f), _mm_mul_ps (hfx, r1));
    const auto e = _mm_mul_ps (_mm_div_ps (_mm_sub_ps (r1, tt), _mm_sub_ps (floats (6.0f), _mm_mul_ps (r, tt))), hxs);

    // The library's result for each k, then the one this lane's k takes.
    const auto ifZero = _mm_sub_ps (r, _mm_sub_ps (_mm_mul_ps (r, e), hxs));
    const auto er = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (_mm_sub_ps (e, c), r), c), hxs);
    const auto ifMinusOne = _mm_sub_ps (_mm_mul_ps (_mm_sub_ps (r, er), floats (0.5f)), floats (0.5f));

    // Otherwise y is scaled by 2^k on its bit pattern: y = 1 - (er - r) for
    // k <= -2 or k > 56 (then 1 taken off after scaling), (1 - 2^-k) - (er - r)
    // for k up to 22, (r - (er + 2^-k)) + 1 above. 1 - 2^-k is exact in float
    // arithmetic, the same number the library builds on its bits.
    const auto twoToMinusK = asFloats (_mm_slli_epi32 (_mm_sub_epi32 (words (0x7f), k), 23));
    const auto outer = _mm_or_si128 (_mm_cmplt_epi32 (k, words (-1)), _mm_cmpgt_epi32 (k, words (56)));
    const auto upper = _mm_andnot_si128 (outer, _mm_cmpgt_epi32 (k, words (22)));
    const auto lead = select (outer, floats (1.0f), _mm_sub_ps (floats (1.0f), twoToMinusK));
    const auto lower = _mm_sub_ps (lead, _mm_sub_ps (er, r));
    const auto higher = _mm_add_ps (_mm_sub_ps (r, _mm_add_ps (er, twoToMinusK)), floats (1.0f));
    const auto y = scaleByPowerOfTwo (select (upper, higher, lower), k);
    const auto ifOther = select (outer, _mm_sub_ps (y, floats (1.0f)), y);

    const auto result = select (_mm_cmpeq_epi32 (k, words (0)), ifZero,
                                select (_mm_cmpeq_epi32 (k, words (-1)), ifMinusOne, ifOther));

    // Below 2^-25 the library returns x itself (x - ((huge + x) - (huge + x))).
    return select (_mm_cmplt_epi32 (hx, words (0x33000000)), x, result);
}
} // namespace detail

/** The C library's tanhf, lane by lane (see the comment above). */
inline __m128 tanh (__m128 x) noexcept
{
    using namespace detail;

    const auto sign = _mm_and_si128 (asWords (x), words ((int) 0x80000000u));
    const auto ix = _mm_and_si128 (asWords (x), words (0x7fffffff));
    const auto magnitude = asFloats (ix);

    // From 2^-55 up to 22 the library goes through expm1; the other lanes take
    // their results from the selects further down, so four values with none
    // in that range (silence above all) skip expm1 and both divisions.
    const auto throughExpm1 = _mm_andnot_si128 (_mm_cmplt_epi32 (ix, words (0x24000000)),
                                                _mm_cmplt_epi32 (ix, words (0x41b00000)));
    auto z = floats (1.0f);

    if (_mm_movemask_epi8 (throughExpm1) != 0)
    {
        // |x| >= 1: 1 - 2 / (expm1 (2 |x|) + 2); below: -t / (t + 2) with
        // t = expm1 (-2 |x|). The result takes the sign of x.
        const auto atLeastOne = _mm_cmpgt_epi32 (ix, words (0x3f7fffff));
        const auto argument = select (atLeastOne, _mm_add_ps (magnitude, magnitude),
                                      _mm_mul_ps (magnitude, floats (-2.0f)));
        const auto t = expm1ForTanh (argument);
        const auto numerator = select (atLeastOne, floats (2.0f), _mm_xor_ps (t, floats (-0.0f)));
        const auto quotient = _mm_div_ps (numerator, _mm_add_ps (t, floats (2.0f)));
        z = select (atLeastOne, _mm_sub_ps (floats (1.0f), quotient), quotient);
    }

    // From 22 on (infinity included): 1 - 1e-30, which is 1.
    z = select (_mm_cmpgt_epi32 (ix, words (0x41afffff)), floats (1.0f), z);
    z = _mm_xor_ps (z, asFloats (sign));

    // Below 2^-55, zero included: x (1 + x), computed on x itself.
    z = select (_mm_cmplt_epi32 (ix, words (0x24000000)), _mm_mul_ps (_mm_add_ps (floats (1.0f), x), x), z);

    // NaN: the library's 1/x +- 1 gives x made quiet.
    return select (_mm_cmpgt_epi32 (ix, words (0x7f800000)), _mm_or_ps (x, asFloats (words (0x00400000))), z);
}
#endif
} // namespace tanhlanes
