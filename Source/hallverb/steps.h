// Every step of the engine's arithmetic, written once for any lane type: a
// float (the scalar loops, one lane) or a register of four or eight floats
// (the lane loops, one independent filter, line or sample per lane). A step
// performs per lane exactly the IEEE operations of the scalar step, in the
// same order and with the same flushes, so a bank of lanes computes the bits
// the scalar objects would, one after the other.
//
// The lane types are the compilers' vector types (__m128, __m256), whose
// +, - and * are the per-lane IEEE operations; only the flush differs by
// instruction set. The steps are compiled in two passes:
// - once for the scalar objects and the SSE2 baseline, in namespace
//   hallverb::steps (filters.h and delay_primitives.h include this file);
// - once more inside each lane translation unit's instruction set region
//   (lane_target_begin.h), in namespace hallverb::<set>, so that the lane
//   loops inline steps built with that set's encodings and flush.
// Each pass is guarded on its own; the macros only select the pass.
#if !defined(HALLVERB_TARGET)
#if !defined(HALLVERB_STEPS_PLAIN_PASS)
#define HALLVERB_STEPS_PLAIN_PASS
#define HALLVERB_STEPS_NAMESPACE hallverb::steps
#endif
#elif !defined(HALLVERB_STEPS_TARGET_PASS)
#define HALLVERB_STEPS_TARGET_PASS
#define HALLVERB_STEPS_NAMESPACE hallverb::HALLVERB_TARGET
#endif

#if defined(HALLVERB_STEPS_NAMESPACE)

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(HALLVERB_TARGET_WIDE)
#include <immintrin.h>
#endif

namespace HALLVERB_STEPS_NAMESPACE {

// ------------------------------------------------------------------ flush

// The bits of a lane type as unsigned and signed integers of its width, and
// the mask that keeps a lane where a comparison held (a float's comparison
// gives a bool, a register's one all-ones or all-zeros lane per lane).
template <class V>
struct LaneBits;

template <>
struct LaneBits<float> {
    using U = std::uint32_t;
    using S = std::int32_t;
    static U of(float x)
    {
        U bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    }
    static float from(U bits)
    {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }
    static S toSigned(U bits) { return static_cast<S>(bits); }
    static U where(bool condition) { return 0u - static_cast<U>(condition); }
    static U where(int conditions) { return 0u - static_cast<U>(conditions); }
};

// A register of float lanes F, its unsigned and signed integer forms U, S.
template <class F, class U_, class S_>
struct VectorLaneBits {
    using U = U_;
    using S = S_;
    static U of(F x) { return reinterpret_cast<U>(x); }
    static F from(U bits) { return reinterpret_cast<F>(bits); }
    static S toSigned(U bits) { return reinterpret_cast<S>(bits); }
    static U where(S mask) { return reinterpret_cast<U>(mask); }
};

#if defined(__SSE2__)
template <>
struct LaneBits<__v4sf> : VectorLaneBits<__v4sf, __v4su, __v4si> {};
#endif

#if defined(HALLVERB_TARGET_WIDE)
template <>
struct LaneBits<__v8sf> : VectorLaneBits<__v8sf, __v8su, __v8si> {};
#endif

// The engine's one numeric rule, on every lane: subnormals, infinities and
// NaNs become +0, everything else (zeros of either sign included) passes
// unchanged. Branch-free on the bit pattern, because it runs dozens of times
// per sample on values whose class the branch predictor cannot guess. With m
// the magnitude bits, x is normal exactly when m - 0x00800000 (unsigned, so
// the zero and subnormal exponents wrap to the top) is below 0x7F000000,
// where the infinities and NaNs begin; written with both sides' sign bits
// flipped, m + 0x7F800000 < (int) 0xFF000000 signed, since the four- and
// eight-lane integer compares are signed. Zeros are the one other class kept;
// they are told by the same sum (m == 0 exactly when the sum is 0x7F800000),
// which the lane compares take from memory, so no register is held at zero.
template <class V>
[[gnu::always_inline]] inline V flushBits(V x)
{
    using B = LaneBits<V>;
    const typename B::U bits = B::of(x);
    const typename B::U magnitude = bits & 0x7FFFFFFFu;
    const typename B::S shifted = B::toSigned(magnitude + 0x7F800000u);
    const auto normal = shifted < static_cast<std::int32_t>(-0x01000000);
    const auto zero = shifted == static_cast<std::int32_t>(0x7F800000);
    return B::from(bits & B::where(normal | zero));
}

[[gnu::always_inline]] inline float flush(float x)
{
    return flushBits(x);
}

#if defined(HALLVERB_TARGET_AVX512)
// Where AVX-512 is there, the processor's own value classes: NaNs (quiet and
// signalling), both infinities and subnormals are flushed, one class test
// and a masked move instead of six integer operations, the same bits for
// every input (the flushed lanes become +0).
constexpr int kFlushedClasses = 0x01 | 0x80 | 0x08 | 0x10 | 0x20;

[[gnu::always_inline]] inline __m128 flush(__m128 x)
{
    return _mm_mask_mov_ps(x, _mm_fpclass_ps_mask(x, kFlushedClasses), _mm_setzero_ps());
}

[[gnu::always_inline]] inline __m256 flush(__m256 x)
{
    return _mm256_mask_mov_ps(x, _mm256_fpclass_ps_mask(x, kFlushedClasses), _mm256_setzero_ps());
}
#else
#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128 flush(__m128 x)
{
    return flushBits(x);
}
#endif
#if defined(HALLVERB_TARGET_WIDE)
[[gnu::always_inline]] inline __m256 flush(__m256 x)
{
    return flushBits(x);
}
#endif
#endif

// v limited to [-1, 1]; a NaN stays NaN.
[[gnu::always_inline]] inline float limitUnit(float v)
{
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

#if defined(__SSE2__)
// The same per lane: the minimum and maximum return their second operand
// where one is NaN.
[[gnu::always_inline]] inline __m128 limitUnit(__m128 v)
{
    return _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), v));
}
#endif

// ------------------------------------------------------------------ steps

// sinlfo_f::process: the value before this step's rotation, limited to
// [-1, 1] and scaled by depth; then the phasor's rotation, flushed.
template <class V>
[[gnu::always_inline]] inline V oscillatorStep(V& re, V& im, V cosw, V sinw, V depth)
{
    const V out = limitUnit(im) * depth;
    const V nextRe = flush(re * cosw - sinw * im);
    const V nextIm = flush(re * sinw + cosw * im);
    re = nextRe;
    im = nextIm;
    return out;
}

// biquadsec_f::process: direct form I, a0 normalised to 1, the output
// flushed and kept in the recursion.
template <class V>
[[gnu::always_inline]] inline V sectionStep(V b0, V b1, V b2, V a1, V a2, V& x1, V& x2, V& y1, V& y2, V x)
{
    const V y = flush(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

// onepole_f::process: (direct + feed z^-1) / (1 - pole z^-1), both the
// output and the state flushed.
template <class V>
[[gnu::always_inline]] inline V onepoleStep(V pole, V direct, V feed, V& state, V x)
{
    const V y = flush(direct * x + state);
    state = flush(pole * y + feed * x);
    return y;
}

// dcblock_f::process: y = coef y[n-1] + x - x[n-1]; the recursion keeps the
// unflushed value, the output is flushed.
template <class V>
[[gnu::always_inline]] inline V dcBlockStep(V coef, V& prevIn, V& prevOut, V x)
{
    const V y = coef * prevOut + (x - prevIn);
    prevIn = x;
    prevOut = y;
    return flush(y);
}

// The modulated read of readModulatedAt from the two samples it reads: the
// first-order allpass interpolation between them, flushed, which the line
// keeps as its last output.
template <class V>
[[gnu::always_inline]] inline V interpolatedRead(V atP, V atQ, V eta, V& lastOut)
{
    const V y = flush((atP - lastOut) * eta + atQ);
    lastOut = y;
    return y;
}

// The rest of allpassm_f::processAt after its read y, in two halves: w =
// y x decay + x goes into the line, y - decay x w is the output. Loops that
// store w as soon as it is formed (the diffuser blocks) call the halves; the
// compilers keep fewer values live across the store that way.
template <class V>
[[gnu::always_inline]] inline V allpassWritten(V y, V decay, V x)
{
    return y * decay + x;
}

template <class V>
[[gnu::always_inline]] inline V allpassOut(V y, V decay, V written)
{
    return y - decay * written;
}

template <class V>
[[gnu::always_inline]] inline V allpassOutput(V y, V decay, V x, V& written)
{
    written = allpassWritten(y, decay, x);
    return allpassOut(y, decay, written);
}

// fdnrev2_f's wander comb: x + gain x the delayed input, flushed.
template <class V>
[[gnu::always_inline]] inline V feedForward(V x, V gain, V delayed)
{
    return flush(x + gain * delayed);
}

// A side's wet signal from its own and the other side's: wet1 x own +
// wet2 x other (the early model's mix before its output allpass).
template <class V>
[[gnu::always_inline]] inline V wetMix(V wetOwn, V direct, V wetOther, V crossed)
{
    return direct * wetOwn + crossed * wetOther;
}

// The dry part added to the wet: dry x dryr + wet.
template <class V>
[[gnu::always_inline]] inline V dryPlusWet(V dry, V dryGain, V wet)
{
    return dry * dryGain + wet;
}

// revbase_f::mixChannel: own dry input plus the wet pair, wet terms grouped
// first (unflushed; the late model flushes the sum).
template <class V>
[[gnu::always_inline]] inline V stereoMix(V dry, V dryGain, V wetOwn, V direct, V wetOther, V crossed)
{
    return dryPlusWet(dry, dryGain, wetMix(wetOwn, direct, wetOther, crossed));
}

}  // namespace HALLVERB_STEPS_NAMESPACE

#undef HALLVERB_STEPS_NAMESPACE
#endif  // HALLVERB_STEPS_NAMESPACE
