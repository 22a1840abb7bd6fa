#pragma once

#include <cmath>

/**
    One second-order section stepped with exactly the arithmetic of
    juce::dsp::IIR::Filter<float>::processSample for an order-2 coefficient set
    (transposed direct form II, the same products and sums in the same order),
    so output and state match the framework filter bit for bit.

    The framework filter re-reads its coefficient object and checks the order
    on every call, out of line; the stages here step many thousands of samples
    with coefficients that only change between runs, so they load the five
    values once into registers and keep the two state values local.
*/
struct BiquadCoefficients
{
    float b0, b1, b2, a1, a2;

    /** From a framework coefficient array laid out b0, b1, b2, a1, a2. */
    static BiquadCoefficients fromRaw (const float* raw) noexcept
    {
        return { raw[0], raw[1], raw[2], raw[3], raw[4] };
    }
};

/** The section's step on any lane type: a float, or a register of SSE2
    lanes each stepping a section of its own (SectionLanes.h). Written once,
    so the lanes and the scalar loops cannot drift apart. */
template <class V>
inline V biquadStep (V b0, V b1, V b2, V a1, V a2, V& s0, V& s1, V x) noexcept
{
    const V out = (b0 * x) + s0;
    s0 = (b1 * x) - (a1 * out) + s1;
    s1 = (b2 * x) - (a2 * out);
    return out;
}

struct BiquadState
{
    float s0 = 0.0f;
    float s1 = 0.0f;

    float process (const BiquadCoefficients& c, float x) noexcept
    {
        return biquadStep (c.b0, c.b1, c.b2, c.a1, c.a2, s0, s1, x);
    }

    void reset() noexcept { s0 = s1 = 0.0f; }

    bool isFinite() const noexcept { return std::isfinite (s0) && std::isfinite (s1); }
};

/** Restarts from silence every section whose state overflowed. The state
    keeps whatever it holds, so a single overflow (absurdly large input) would
    otherwise stay in it for good; checked once per block, two values per
    channel. */
inline void resetNonFiniteStates (BiquadState* states, int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (! states[ch].isFinite())
            states[ch].reset();
}

/** Runs one section per channel over a run of samples with fixed coefficients.
    Channels are independent, so two are stepped in the same loop: each
    section's recursion is a chain of dependent operations, and interleaving
    two chains lets the processor overlap them. */
inline void processSections (const BiquadCoefficients& c, BiquadState* states, float* const* channels,
                             int numChannels, int start, int end) noexcept
{
    int ch = 0;

    for (; ch + 1 < numChannels; ch += 2)
    {
        auto a = states[ch];
        auto b = states[ch + 1];
        auto* x = channels[ch];
        auto* y = channels[ch + 1];

        for (int i = start; i < end; ++i)
        {
            x[i] = a.process (c, x[i]);
            y[i] = b.process (c, y[i]);
        }

        states[ch] = a;
        states[ch + 1] = b;
    }

    if (ch < numChannels)
    {
        auto a = states[ch];
        auto* x = channels[ch];

        for (int i = start; i < end; ++i)
            x[i] = a.process (c, x[i]);

        states[ch] = a;
    }
}
