#pragma once

#include <JuceHeader.h>

#include "BiquadSection.h"
#include "LinearRamp.h"
#include "SectionLanes.h"

#include <algorithm>
#include <cmath>
#include <vector>

/**
    The "air" high shelf of the wet signal: 10 kHz, Q 0.7071, 0 to +12 dB.

    The gain glides linearly over floor(0.002 x rate) samples, advanced once per
    sample and shared by the channels, and the coefficients follow it sample by
    sample while it moves. They are computed in place into the shared
    coefficient object with exactly the arithmetic of
    juce::dsp::IIR::Coefficients<float>::makeHighShelf (and the constructor's
    multiply-by-1/a0 normalisation), so moving the control allocates nothing
    yet sounds bit for bit like the framework's shelf.

    Audio-thread only: prepare, setGainDb and processBlock are all called from
    the processor's prepare/process path, never concurrently.
*/
template <typename SampleType>
class AirEQ
{
public:
    static_assert (std::is_same_v<SampleType, float>, "The air shelf is designed in float arithmetic");

    using Coefficients = juce::dsp::IIR::Coefficients<SampleType>;

    static constexpr float shelfFrequency = 10000.0f;
    static constexpr float shelfQ = 0.7071f;

    /** The shelf corner is limited to this fraction of the sample rate: at
        20 kHz and below 10 kHz would sit on or past Nyquist, where the design
        breaks down. The limit only acts below 20408 Hz. */
    static constexpr float designLimitFraction = 0.49f;

    AirEQ() = default;

    /** Allocates; call off the audio path. The shelf starts flat. */
    void prepare (double newSampleRate, int numChannels)
    {
        sampleRate = (float) newSampleRate;

        states.resize ((size_t) std::max (1, numChannels));

        gainDb.setCurrentAndTarget (0.0f);
        gainDb.reset ((int) std::floor (0.002 * newSampleRate));

        if (coefficients == nullptr)
            coefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);

        design (0.0f);

        for (auto& state : states)
            state.reset();
    }

    /** New shelf gain target in dB (the caller keeps it within [0, 12]). */
    void setGainDb (float newGainDb) noexcept
    {
        gainDb.setTarget (newGainDb);
    }

    void processBlock (juce::AudioBuffer<SampleType>& buffer) noexcept
    {
        jassert (buffer.getNumChannels() <= (int) states.size());
        const auto numChannels = std::min (buffer.getNumChannels(), (int) states.size());
        const auto numSamples = buffer.getNumSamples();

        if (numChannels <= 0 || numSamples <= 0)
            return;

        auto* const* channels = buffer.getArrayOfWritePointers();

        // While the gain glides it advances once per sample, and that sample's
        // shelf applies to every channel: left and right glide alike, and a
        // glide lasts its set time whatever the block size.
        int i = 0;

        for (; i < numSamples && gainDb.isSmoothing(); ++i)
        {
            installGain (gainDb.getNextValue());
            const auto c = BiquadCoefficients::fromRaw (coefficients->getRawCoefficients());

            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] = states[(size_t) channel].process (c, channels[channel][i]);
        }

        // The rest runs with the standing gain, the channels side by side. Each
        // section steps exactly like juce::dsp::IIR::Filter::processSample.
        if (i < numSamples)
        {
            installGain (gainDb.getNextValue());
            sectionlanes::runSections (BiquadCoefficients::fromRaw (coefficients->getRawCoefficients()), states.data(),
                                       channels, numChannels, i, numSamples);
        }

        resetNonFiniteStates (states.data(), numChannels);
    }

    /** For a caller that steps the sections itself (the processor's single
        pass over the wet path's last stages): where the gain does not glide,
        installs the standing gain, as processBlock does, and returns true;
        the caller calls finishSteadyRun once the block is through. */
    bool readyForSteadyRun() noexcept
    {
        if (gainDb.isSmoothing())
            return false;

        installGain (gainDb.getNextValue());
        return true;
    }

    bool isGliding() const noexcept                        { return gainDb.isSmoothing(); }
    size_t getNumFilters() const noexcept                  { return states.size(); }
    BiquadCoefficients steadyCoefficients() const noexcept { return BiquadCoefficients::fromRaw (coefficients->getRawCoefficients()); }
    BiquadState* sectionStates() noexcept                  { return states.data(); }
    void finishSteadyRun (int numChannels) noexcept        { resetNonFiniteStates (states.data(), numChannels); }

    float getCurrentGainDb() const noexcept            { return lastGainDb; }
    const LinearRamp& getRamp() const noexcept         { return gainDb; }
    const typename Coefficients::Ptr& getCoefficients() const noexcept { return coefficients; }

    /** The frequency the shelf is designed at for a given rate. */
    static float designFrequency (float rate) noexcept
    {
        return std::min (shelfFrequency, designLimitFraction * rate);
    }

private:
    /** Redesigns the shelf when the gain moved since the last design. */
    void installGain (float g) noexcept
    {
        if (g != lastGainDb)
        {
            lastGainDb = g;
            design (g);
        }
    }

    /** makeHighShelf's formula, term for term in the same order and precision. */
    void design (float dB) noexcept
    {
        const auto gainFactor = juce::Decibels::decibelsToGain (dB);
        const auto cutOffFrequency = designFrequency (sampleRate);

        const auto A = std::max (0.0f, std::sqrt (gainFactor));
        const auto aminus1 = A - 1;
        const auto aplus1 = A + 1;
        const auto omega = (2 * juce::MathConstants<float>::pi * std::max (cutOffFrequency, 2.0f)) / sampleRate;
        const auto coso = std::cos (omega);
        const auto beta = std::sin (omega) * std::sqrt (A) / shelfQ;
        const auto aminus1TimesCoso = aminus1 * coso;

        const float values[6] = { A * (aplus1 + aminus1TimesCoso + beta),
                                  A * -2 * (aminus1 + aplus1 * coso),
                                  A * (aplus1 + aminus1TimesCoso - beta),
                                  aplus1 - aminus1TimesCoso + beta,
                                  2 * (aminus1 - aplus1 * coso),
                                  aplus1 - aminus1TimesCoso - beta };

        // The Coefficients constructor's normalisation, into the existing storage.
        jassert (coefficients != nullptr && coefficients->coefficients.size() == 5);

        const auto a0 = values[3];
        const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;
        auto* raw = coefficients->getRawCoefficients();
        raw[0] = values[0] * a0Inv;
        raw[1] = values[1] * a0Inv;
        raw[2] = values[2] * a0Inv;
        raw[3] = values[4] * a0Inv;
        raw[4] = values[5] * a0Inv;
    }

    float sampleRate = 44100.0f;
    float lastGainDb = 0.0f;
    LinearRamp gainDb;
    std::vector<BiquadState> states;

    typename Coefficients::Ptr coefficients;

    JUCE_DECLARE_NON_COPYABLE (AirEQ)
};
