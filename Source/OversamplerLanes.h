#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/**
    The framework's 2x oversampler as the warmth stage builds it
    (juce::dsp::Oversampling<float> with one half-band polyphase IIR stage in
    its maximum-quality setting, no integer-latency padding), laid out for the
    two channels of a stereo signal on SSE2 lanes.

    The framework runs each channel through the up-sampler's two allpass
    chains (the direct one gives the even output samples, the delayed one the
    odd), then the whole block through the curve, then each channel through the
    down-sampler's two chains, all four chains one after the other. Here a
    channel pair travels through the chains together, in four lanes:
    - up-sampling: [left direct, right direct, left delayed, right delayed],
      which leaves the frame's two output samples per channel in the lanes
      as [left even, right even, left odd, right odd];
    - the curve sees those four values;
    - down-sampling: the same four lanes are exactly the inputs of the
      down-sampler's direct (even) and delayed (odd) chains.
    The up-sampler's direct chain has one section more than its delayed chain;
    in that last step the delayed lanes keep their input.

    Each lane performs the framework's allpass step (output = a x input +
    state, state = input - a x output) and its output sum ((previous delayed
    output + direct output) x 0.5) with the same operations in the same order;
    the coefficients come from the framework's own design function with the
    arguments its constructor uses, and the states are snapped to zero after
    every piece as the framework snaps them after every call. So the result is
    the framework's bit for bit; a test renders both side by side. The
    framework's oversampler stays the scalar path.
*/
class OversamplerLanes
{
public:
    static constexpr int upDirectSections = 4;
    static constexpr int upDelayedSections = 3;
    static constexpr int downSections = 3; // per chain, direct and delayed alike

    /** Designs the filters as the framework does and sizes the states for a
        channel count; returns false (and stays unusable) if the design does
        not have the shape laid out here. Allocates. */
    bool prepare (int numChannels, int maximumBlockSize)
    {
        ready = false;

        const auto up = design (0.10f * 0.5f, -90.0f);
        const auto down = design (0.12f * 0.5f, -75.0f);

        if (up.direct.size() != upDirectSections || up.delayed.size() != upDelayedSections
            || down.direct.size() != downSections || down.delayed.size() != downSections)
            return false;

        for (int i = 0; i < upDirectSections; ++i)
            setLanes (upCoefficients[i], up.direct[(size_t) i], i < upDelayedSections ? up.delayed[(size_t) i] : 0.0f);

        for (int i = 0; i < downSections; ++i)
            setLanes (downCoefficients[i], down.direct[(size_t) i], down.delayed[(size_t) i]);

        pairs.assign ((size_t) (numChannels + 1) / 2, PairState {});
        silence.assign ((size_t) std::max (0, maximumBlockSize), 0.0f);
        discard.assign (silence.size(), 0.0f);
        frames.assign (4 * silence.size(), 0.0f);
        ready = true;
        return true;
    }

    bool isReady() const noexcept { return ready; }

    void reset() noexcept
    {
        std::fill (pairs.begin(), pairs.end(), PairState {});
    }

   #if defined(__SSE2__)
    /** Up-samples samples [0, n) of a channel pair, hands the up-sampled
        frames to curve (curve (float* frames, int n): four values per input
        frame in the lane order above, to be replaced by the values to
        down-sample) and writes the down-sampled result back. A lone last
        channel is paired with silence, its partner's output discarded. n must
        not exceed the prepared block size.

        The up-sampler's chains never see the curve's output, so the piece is
        up-sampled whole, then curved whole, then down-sampled: every value
        meets the same operations in the same order as frame by frame, and the
        curve gets a run of frames it can take several at a time. */
    template <typename Curve>
    void process (int pairIndex, float* left, float* right, int n, Curve&& curve) noexcept
    {
        jassert (ready && pairIndex < (int) pairs.size() && n <= (int) silence.size());

        auto& state = pairs[(size_t) pairIndex];
        upSample (state, left, right != nullptr ? right : silence.data(), n);
        curve (frames.data(), n);
        downSample (state, left, right != nullptr ? right : discard.data(), n);
    }
   #endif

    /** What the framework does to its filter states after every up- and
        down-sampling call (the pending delayed outputs are left alone). */
    void snapStatesToZero() noexcept
    {
        for (auto& state : pairs)
        {
            for (auto& section : state.up)
                for (auto& value : section)
                    juce::dsp::util::snapToZero (value);

            for (auto& section : state.down)
                for (auto& value : section)
                    juce::dsp::util::snapToZero (value);
        }
    }

private:
    struct Chains
    {
        std::vector<float> direct, delayed;
    };

    /** The coefficients the framework's oversampling stage takes from the
        design: every section of the direct path, then the delayed path's
        sections after its leading unit delay. */
    static Chains design (float transitionWidth, float stopbandDb)
    {
        auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth,
                                                                                                         stopbandDb);
        Chains chains;

        for (int i = 0; i < structure.directPath.size(); ++i)
            chains.direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

        for (int i = 1; i < structure.delayedPath.size(); ++i)
            chains.delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

        return chains;
    }

    static void setLanes (float* lanes, float direct, float delayed) noexcept
    {
        lanes[0] = lanes[1] = direct;
        lanes[2] = lanes[3] = delayed;
    }

    /** One channel pair's filter states, lanes as in the class comment. */
    struct PairState
    {
        alignas (16) float up[upDirectSections][4] {};
        alignas (16) float down[downSections][4] {};
        alignas (16) float delayed[4] {};
    };

   #if defined(__SSE2__)
    static __m128 allpass (__m128 a, __m128& state, __m128 input) noexcept
    {
        const auto output = _mm_add_ps (_mm_mul_ps (a, input), state);
        state = _mm_sub_ps (input, _mm_mul_ps (a, output));
        return output;
    }

    /** Both channels through both up-sampling chains, frame by frame, into
        frames (four values per input frame). */
    void upSample (PairState& state, const float* left, const float* right, int n) noexcept
    {
        __m128 a[upDirectSections], s[upDirectSections];

        for (int i = 0; i < upDirectSections; ++i)
        {
            a[i] = _mm_load_ps (upCoefficients[i]);
            s[i] = _mm_load_ps (state.up[i]);
        }

        auto* out = frames.data();

        for (int i = 0; i < n; ++i)
        {
            const auto pair = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            auto x = _mm_movelh_ps (pair, pair);

            // Unrolled, so the sections' states stay in registers.
           #pragma GCC unroll 4
            for (int section = 0; section < upDelayedSections; ++section)
                x = allpass (a[section], s[section], x);

            // The direct chain's extra section; the delayed lanes pass through.
            x = _mm_shuffle_ps (allpass (a[upDirectSections - 1], s[upDirectSections - 1], x), x,
                                _MM_SHUFFLE (3, 2, 1, 0));

            _mm_store_ps (out + 4 * i, x);
        }

        for (int i = 0; i < upDirectSections; ++i)
            _mm_store_ps (state.up[i], s[i]);
    }

    /** The curved frames through both down-sampling chains and the output
        sum, written to both channels. */
    void downSample (PairState& state, float* left, float* right, int n) noexcept
    {
        __m128 a[downSections], s[downSections];

        for (int i = 0; i < downSections; ++i)
        {
            a[i] = _mm_load_ps (downCoefficients[i]);
            s[i] = _mm_load_ps (state.down[i]);
        }

        auto delayed = _mm_load_ps (state.delayed);
        const auto half = _mm_set1_ps (0.5f);
        const auto* in = frames.data();

        for (int i = 0; i < n; ++i)
        {
            auto x = _mm_load_ps (in + 4 * i);

           #pragma GCC unroll 4
            for (int section = 0; section < downSections; ++section)
                x = allpass (a[section], s[section], x);

            const auto out = _mm_mul_ps (_mm_add_ps (delayed, x), half);
            delayed = _mm_movehl_ps (x, x);

            _mm_store_ss (left + i, out);
            _mm_store_ss (right + i, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        for (int i = 0; i < downSections; ++i)
            _mm_store_ps (state.down[i], s[i]);

        _mm_store_ps (state.delayed, delayed);
    }
   #endif

    alignas (16) float upCoefficients[upDirectSections][4] {};
    alignas (16) float downCoefficients[downSections][4] {};
    std::vector<PairState> pairs;
    std::vector<float> silence, discard;
    // One piece's up-sampled frames, four values each (16-byte aligned, as
    // operator new aligns on x86-64).
    std::vector<float> frames;
    bool ready = false;
};
