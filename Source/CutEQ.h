#pragma once

#include <JuceHeader.h>

#include "BiquadSection.h"
#include "LinearRamp.h"
#include "SectionLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

/**
    A 12 dB/octave cut filter: one second-order section per channel whose cutoff
    glides linearly over 2 ms to a new value, with the coefficients redesigned
    on every sample where the glide moved the cutoff. The glide advances once
    per sample and its value serves every channel of that sample.

    isLowCut = true gives the low cut (high-pass), false the high cut (low-pass).

    Targets may arrive from any thread (parameter callbacks run on the thread
    that changed the parameter); they are parked in an atomic and taken over by
    the audio thread at the start of its next block, so the ramp itself is only
    ever touched by the thread that processes.

    While gliding the shared coefficient object is rewritten in place rather than
    replaced, so a glide allocates nothing; the values written are exactly those
    a freshly constructed juce::dsp::IIR::Coefficients would hold.
*/
template <typename SampleType, bool isLowCut>
class CutEQ
{
public:
    static_assert (std::is_same_v<SampleType, float>, "The cut filters are designed in float arithmetic");

    using Coefficients = juce::dsp::IIR::Coefficients<SampleType>;

    /** The highest and starting cutoff, in Hz. */
    static constexpr float maxCutoff = 20000.0f;

    /** Fraction of the sample rate the design frequency is limited to. At and
        above half the rate the bilinear design turns unstable (tan of an angle
        past pi/2), which a 20 kHz cutoff reaches at 40 kHz. 0.49 keeps the
        section well-conditioned (K = tan(0.49 pi) ~ 31.8) and only comes into
        play below 40816 Hz, so 44.1 kHz and above are designed exactly as asked. */
    static constexpr float designLimitFraction = 0.49f;

    /** The lowest design frequency, as a fraction of the sample rate. The
        section's poles approach z = 1 as the cutoff falls, and in float the
        rounded coefficients stop placing them: at 384 kHz a 20 Hz low cut got
        1 + a1 + a2 = 0, a pole on the unit circle that held whatever reached
        it for good. From 1/10000 of the rate up, the rounding stays a small
        fraction of the distance to the circle. The lowest cutoff, 20 Hz, is
        above this limit up to 200 kHz, so only higher rates are affected. */
    static constexpr float lowestDesignFraction = 1.0e-4f;

    CutEQ() = default;

    /** Makes the filter ready for a rate and channel count. Allocates; call
        this off the audio path. The third argument is accepted for symmetry
        with the other stages and not needed here. */
    void prepare (double newSampleRate, int numChannels, int /*maximumBlockSize*/)
    {
        sampleRate = (float) newSampleRate;

        states.resize ((size_t) std::max (1, numChannels));
        channelPointers.resize (states.size());

        cutoff.setCurrentAndTarget (maxCutoff);
        cutoff.reset ((int) std::floor (0.002 * newSampleRate));

        if (coefficients == nullptr)
            coefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);

        design (maxCutoff);

        for (auto& state : states)
            state.reset();
    }

    /** Hands over a new cutoff target (callers clamp it to [20, 20000] Hz).
        Safe from any thread at any time; the glide starts with the next block. */
    void setTargetCutoff (float hz) noexcept
    {
        pendingTarget.store (hz, std::memory_order_release);
    }

    /** Filters every channel of the buffer in place, sample by sample, so the
        result does not depend on how the host slices the stream into blocks.
        Each section steps exactly like juce::dsp::IIR::Filter::processSample. */
    void processBlock (juce::AudioBuffer<SampleType>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();
        jassert (buffer.getNumChannels() <= (int) states.size());
        const auto numChannels = std::min (buffer.getNumChannels(), (int) states.size());

        if (numSamples <= 0 || numChannels <= 0)
            return;

        filterChannels (buffer, numChannels, numSamples);
        resetNonFiniteStates (states.data(), numChannels);
    }

    /** This filter and then `next` over the buffer: the same samples and
        states as processBlock of this one followed by processBlock of `next`.
        While neither cutoff glides, the two sections run in series on the
        lanes of one pass instead of two passes over the buffer. */
    template <bool nextIsLowCut>
    void processBlockThen (CutEQ<SampleType, nextIsLowCut>& next, juce::AudioBuffer<SampleType>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();
        const auto numChannels = std::min ({ buffer.getNumChannels(), (int) states.size(), (int) next.states.size() });
        jassert (buffer.getNumChannels() <= numChannels);

        if (numSamples <= 0 || numChannels <= 0)
            return;

        if (! readyForSteadyRunThen (next))
        {
            processBlock (buffer);
            next.processBlock (buffer);
            return;
        }

        for (int channel = 0; channel < numChannels; ++channel)
            channelPointers[(size_t) channel] = buffer.getWritePointer (channel);

        sectionlanes::runSectionsInSeries (BiquadCoefficients::fromRaw (coefficients->getRawCoefficients()), states.data(),
                                           BiquadCoefficients::fromRaw (next.coefficients->getRawCoefficients()),
                                           next.states.data(), channelPointers.data(), numChannels, 0, numSamples);

        resetNonFiniteStates (states.data(), numChannels);
        resetNonFiniteStates (next.states.data(), numChannels);
    }

    /** For a caller that steps this filter's and next's sections itself
        (the processor's single pass over the wet path's last stages): takes
        the pending targets and, where neither cutoff glides, settles both
        designs and returns true. Where one glides, returns false and leaves
        the block to processBlockThen. */
    template <bool nextIsLowCut>
    bool readyForSteadyRunThen (CutEQ<SampleType, nextIsLowCut>& next) noexcept
    {
        takePendingTarget();
        next.takePendingTarget();

        if (cutoff.isSmoothing() || next.cutoff.isSmoothing())
            return false;

        settleDesign();
        next.settleDesign();
        return true;
    }

    /** The settled section and the channels' states, for that caller; it
        calls finishSteadyRun once the block is through. */
    BiquadCoefficients steadyCoefficients() const noexcept { return BiquadCoefficients::fromRaw (coefficients->getRawCoefficients()); }
    BiquadState* sectionStates() noexcept                  { return states.data(); }
    void finishSteadyRun (int numChannels) noexcept        { resetNonFiniteStates (states.data(), numChannels); }

    /** Cutoff in Hz of the installed coefficients, as the glide delivered it. */
    float getCurrentCutoff() const noexcept           { return lastCutoff; }
    /** Frequency the installed coefficients were actually designed for. */
    float getDesignedCutoff() const noexcept          { return designedCutoff; }
    float getTargetCutoff() const noexcept            { return cutoff.getTarget(); }
    const LinearRamp& getRamp() const noexcept        { return cutoff; }
    const typename Coefficients::Ptr& getCoefficients() const noexcept { return coefficients; }
    size_t getNumFilters() const noexcept             { return states.size(); }

private:
    void filterChannels (juce::AudioBuffer<SampleType>& buffer, int numChannels, int numSamples) noexcept
    {
        takePendingTarget();

        for (int channel = 0; channel < numChannels; ++channel)
            channelPointers[(size_t) channel] = buffer.getWritePointer (channel);

        // While the cutoff glides it advances once per sample, and that
        // sample's cutoff applies to every channel: left and right glide
        // alike, and a glide lasts its set time whatever the block size.
        int i = 0;

        for (; i < numSamples && cutoff.isSmoothing(); ++i)
        {
            const auto fc = cutoff.getNextValue();

            if (fc != lastCutoff)
            {
                lastCutoff = fc;
                design (fc);
            }

            const auto c = BiquadCoefficients::fromRaw (coefficients->getRawCoefficients());

            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto* data = channelPointers[(size_t) channel];
                data[i] = states[(size_t) channel].process (c, data[i]);
            }
        }

        // The rest runs at the standing cutoff: the first sample settles the
        // design, the others need no check, and the channels run side by side.
        if (i < numSamples)
        {
            settleDesign();
            sectionlanes::runSections (BiquadCoefficients::fromRaw (coefficients->getRawCoefficients()), states.data(),
                                       channelPointers.data(), numChannels, i, numSamples);
        }
    }

    /** What the first sample after a glide does: take the ramp's (standing)
        value and redesign if it differs from the installed cutoff. Every later
        sample would find nothing to do. */
    void settleDesign() noexcept
    {
        const auto fc = cutoff.getNextValue();

        if (fc != lastCutoff)
        {
            lastCutoff = fc;
            design (fc);
        }
    }

    void takePendingTarget() noexcept
    {
        const auto target = pendingTarget.exchange (noTarget(), std::memory_order_acq_rel);

        if (! std::isnan (target))
            cutoff.setTarget (target);
    }

    /** Butterworth-style section via the bilinear transform, with the slightly
        wider r = 1.4142271 this product has always used (not sqrt 2). */
    void design (float fc) noexcept
    {
        const auto designFc = juce::jlimit (lowestDesignFraction * sampleRate, designLimitFraction * sampleRate, fc);
        designedCutoff = designFc;

        const auto K = std::tan (juce::MathConstants<float>::pi * designFc / sampleRate);
        constexpr float r = 1.4142271f;
        constexpr float a0 = 1.0f;
        float b0, b1, b2, a1, a2;

        if constexpr (isLowCut)
        {
            const auto D = 1.0f + r * K + K * K;
            b0 = 1.0f / D;
            b1 = -2.0f * b0;
            b2 = b0;
            a1 = 2.0f * (K * K - 1.0f) * b0;
            a2 = (1.0f - r * K + K * K) * b0;
        }
        else
        {
            const auto u = 1.0f / K;
            const auto D = 1.0f + r * u + u * u;
            b0 = 1.0f / D;
            b1 = 2.0f * b0;
            b2 = b0;
            a1 = 2.0f * (1.0f - u * u) * b0;
            a2 = (1.0f - r * u + u * u) * b0;
        }

        install (b0, b1, b2, a0, a1, a2);
    }

    /** Writes (b0, b1, b2, a0, a1, a2) into the shared object with the same
        normalisation the Coefficients constructor applies (each value times
        1 / a0, a0 itself dropped), reusing the existing storage. */
    void install (float b0, float b1, float b2, float a0, float a1, float a2) noexcept
    {
        jassert (coefficients != nullptr && coefficients->coefficients.size() == 5);

        const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;
        auto* raw = coefficients->getRawCoefficients();
        raw[0] = b0 * a0Inv;
        raw[1] = b1 * a0Inv;
        raw[2] = b2 * a0Inv;
        raw[3] = a1 * a0Inv;
        raw[4] = a2 * a0Inv;
    }

    static float noTarget() noexcept { return std::numeric_limits<float>::quiet_NaN(); }

    template <typename, bool>
    friend class CutEQ;

    float sampleRate = 44100.0f;
    float lastCutoff = maxCutoff;
    LinearRamp cutoff;
    std::vector<BiquadState> states;
    std::vector<SampleType*> channelPointers;

    typename Coefficients::Ptr coefficients;
    float designedCutoff = maxCutoff;
    std::atomic<float> pendingTarget { noTarget() };
    static_assert (std::atomic<float>::is_always_lock_free, "Targets must be handed over without a lock");

    JUCE_DECLARE_NON_COPYABLE (CutEQ)
};
