// The steps of the C library's tanhf on lanes (see TanhLanes.h), written once
// for every lane width. The includer defines TANHLANES_WIDTH, the namespace
// inside tanhlanes that holds the width's vocabulary: the types Floats and
// Words and the operations used below, each the single instruction of that
// name on every lane. Included once per width, inside the instruction set
// region of that width, so no two widths share a definition.
//
// No include guard: once per width, by design.
namespace tanhlanes::TANHLANES_WIDTH
{
/** Adds k to the exponent of y, as the library does on y's bit pattern. */
inline Floats scaleByPowerOfTwo (Floats y, Words k) noexcept
{
    return asFloats (addWords (asWords (y), shiftIntoExponent (k)));
}

/** fdlibm's expm1f for the arguments tanh hands it (see TanhLanes.h). */
inline Floats expm1ForTanh (Floats x) noexcept
{
    const auto hx = bitAnd (asWords (x), words (0x7fffffff));
    const auto negative = lessThan (asWords (x), words (0));

    // Argument reduction: x = k ln2 + r, with r carried as hi - lo and c the
    // rounding error of that difference. |x| <= 0.5 ln2 takes k = 0 (then
    // r = x, c = 0), a negative x up to 1.5 ln2 takes k = -1, the rest
    // k = x / ln2 rounded half away from zero (truncated after adding 0.5).
    const auto reducesToZero = lessThan (hx, words (0x3eb17219));
    const auto reducesToMinusOne = bitAnd (negative, lessThan (hx, words (0x3f851592)));
    const auto half = select (negative, floats (-0.5f), floats (0.5f));
    const auto rounded = truncate (add (half, mul (floats (1.4426950216e+00f), x)));
    const auto k = select (reducesToZero, words (0), select (reducesToMinusOne, words (-1), rounded));

    const auto t = toFloats (k);
    const auto hi = sub (x, mul (t, floats (6.9313812256e-01f)));
    const auto lo = mul (t, floats (9.0580006145e-06f));
    const auto r = sub (hi, lo);
    const auto c = sub (sub (hi, r), lo);

    // expm1 of r in the primary range.
    const auto hfx = mul (r, floats (0.5f));
    const auto hxs = mul (r, hfx);
    auto r1 = add (mul (hxs, floats (-2.0109921195e-07f)), floats (4.0082177293e-06f));
    r1 = add (mul (r1, hxs), floats (-7.9365076090e-05f));
    r1 = add (mul (r1, hxs), floats (1.5873016091e-03f));
    r1 = add (mul (r1, hxs), floats (-3.3333335072e-02f));
    r1 = add (mul (r1, hxs), floats (1.0f));
    const auto tt = sub (floats (3.0f), mul (hfx, r1));
    const auto e = mul (div (sub (r1, tt), sub (floats (6.0f), mul (r, tt))), hxs);

    // The library's result for each k, then the one this lane's k takes.
    const auto ifZero = sub (r, sub (mul (r, e), hxs));
    const auto er = sub (sub (mul (sub (e, c), r), c), hxs);
    const auto ifMinusOne = sub (mul (sub (r, er), floats (0.5f)), floats (0.5f));

    // Otherwise y is scaled by 2^k on its bit pattern: y = 1 - (er - r) for
    // k <= -2 or k > 56 (then 1 taken off after scaling), (1 - 2^-k) - (er - r)
    // for k up to 22, (r - (er + 2^-k)) + 1 above. 1 - 2^-k is exact in float
    // arithmetic, the same number the library builds on its bits.
    const auto twoToMinusK = asFloats (shiftIntoExponent (subWords (words (0x7f), k)));
    const auto outer = bitOr (lessThan (k, words (-1)), greaterThan (k, words (56)));
    const auto upper = andNot (outer, greaterThan (k, words (22)));
    const auto lead = select (outer, floats (1.0f), sub (floats (1.0f), twoToMinusK));
    const auto lower = sub (lead, sub (er, r));
    const auto higher = add (sub (r, add (er, twoToMinusK)), floats (1.0f));
    const auto y = scaleByPowerOfTwo (select (upper, higher, lower), k);
    const auto ifOther = select (outer, sub (y, floats (1.0f)), y);

    const auto result = select (equal (k, words (0)), ifZero,
                                select (equal (k, words (-1)), ifMinusOne, ifOther));

    // Below 2^-25 the library returns x itself (x - ((huge + x) - (huge + x))).
    return select (lessThan (hx, words (0x33000000)), x, result);
}

/** The C library's tanhf, lane by lane (see TanhLanes.h). */
inline Floats tanh (Floats x) noexcept
{
    const auto sign = bitAnd (asWords (x), words ((int) 0x80000000u));
    const auto ix = bitAnd (asWords (x), words (0x7fffffff));
    const auto magnitude = asFloats (ix);

    // From 2^-55 up to 22 the library goes through expm1; the other lanes take
    // their results from the selects further down, so lanes with none in that
    // range (silence above all) skip expm1 and both divisions.
    const auto throughExpm1 = andNot (lessThan (ix, words (0x24000000)), lessThan (ix, words (0x41b00000)));
    auto z = floats (1.0f);

    if (anyLane (throughExpm1))
    {
        // |x| >= 1: 1 - 2 / (expm1 (2 |x|) + 2); below: -t / (t + 2) with
        // t = expm1 (-2 |x|). The result takes the sign of x.
        const auto atLeastOne = greaterThan (ix, words (0x3f7fffff));
        const auto argument = select (atLeastOne, add (magnitude, magnitude), mul (magnitude, floats (-2.0f)));
        const auto t = expm1ForTanh (argument);
        const auto numerator = select (atLeastOne, floats (2.0f), bitXor (t, floats (-0.0f)));
        const auto quotient = div (numerator, add (t, floats (2.0f)));
        z = select (atLeastOne, sub (floats (1.0f), quotient), quotient);
    }

    // From 22 on (infinity included): 1 - 1e-30, which is 1.
    z = select (greaterThan (ix, words (0x41afffff)), floats (1.0f), z);
    z = bitXor (z, asFloats (sign));

    // Below 2^-55, zero included: x (1 + x), computed on x itself.
    z = select (lessThan (ix, words (0x24000000)), mul (add (floats (1.0f), x), x), z);

    // NaN: the library's 1/x +- 1 gives x made quiet.
    return select (greaterThan (ix, words (0x7f800000)), bitOr (x, asFloats (words (0x00400000))), z);
}
} // namespace tanhlanes::TANHLANES_WIDTH
