// The warmth curve before its tanh, 0.85 y + 0.15 y |y|, written once for
// every lane width. The includer has everyLane<V> (float) and magnitude (V)
// in scope for its types: a float or double for one sample
// (AnalogWarmth::saturate), SSE2's four lanes (WarmthCurveLanes.h), AVX2's
// eight (WarmthCurveWide.cpp). The compilers' vector operators are the
// per-lane IEEE products and sums, in this order, so every width gives the
// same bits as one sample.
//
// Included once per width, inside that width's instruction set region: a
// template defined outside the AVX2 region cannot be inlined into code
// inside it. No include guard, by design.
template <class V>
V shape (V y) noexcept
{
    return everyLane<V> (0.85f) * y + everyLane<V> (0.15f) * y * magnitude (y);
}
