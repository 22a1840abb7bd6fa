// The colour stage of the wet signal: the air shelf and the warmth saturation.
#include "AirEQ.h"
#include "AnalogWarmth.h"

#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

using stagetest::noise;
using stagetest::rampSteps;
using stagetest::sameBits;

// Compares coefficient arrays bit for bit. The size check runs first, so memcmp never reads past a
// shorter array.
bool sameCoefficients (const Coefficients& a, const Coefficients& b)
{
    return a.coefficients.size() == b.coefficients.size()
        && std::memcmp (a.coefficients.begin(), b.coefficients.begin(), sizeof (float) * (size_t) a.coefficients.size()) == 0;
}

// Reference shelf built by the framework: 10 kHz corner, Q 0.7071, gain converted from dB.
Coefficients::Ptr frameworkShelf (double rate, float dB)
{
    return Coefficients::makeHighShelf (rate, 10000.0f, 0.7071f, juce::Decibels::decibelsToGain (dB));
}

// Largest magnitude over all channels. finite is only ever cleared, so a caller that starts it at
// true learns whether any sample over several calls was NaN or infinite.
float peakOf (const juce::AudioBuffer<float>& buffer, bool& finite)
{
    float peak = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            finite = finite && std::isfinite (buffer.getSample (c, i));
            peak = std::max (peak, std::abs (buffer.getSample (c, i)));
        }

    return peak;
}
} // namespace

//==============================================================================
TEST (AirEQ, StartsFlat)
{
    AirEQ<float> air;
    air.prepare (48000.0, 2);

    // Right after prepare, the coefficients equal a 0 dB framework shelf bit for bit, and the
    // response is 1 at every checked frequency.
    EXPECT_TRUE (sameCoefficients (*air.getCoefficients(), *frameworkShelf (48000.0, 0.0f)));

    for (const double hz : { 100.0, 5000.0, 10000.0, 20000.0 })
        EXPECT_NEAR (air.getCoefficients()->getMagnitudeForFrequency (hz, 48000.0), 1.0, 1e-5) << hz;
}

TEST (AirEQ, CoefficientsEqualTheFrameworkShelfThroughoutGlides)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        AirEQ<float> air;
        air.prepare (rate, 2);

        // Both pointers are kept so the end of the loop can prove that gliding rewrote the same
        // coefficient object and storage in place, rather than building new ones.
        const auto* object = air.getCoefficients().get();
        const auto* storage = air.getCoefficients()->getRawCoefficients();
        juce::AudioBuffer<float> one (2, 1);
        int compared = 0;

        for (const float target : { 12.0f, 0.5f, 6.0f, 11.99f, 0.0f, 3.3f })
        {
            air.setGainDb (target);

            // One-sample blocks, rampSteps + 1 of them per target, step the glide to its end.
            // After each step the coefficients must equal a fresh framework shelf for the current
            // gain.
            for (int block = 0; block <= rampSteps (rate); ++block)
            {
                one.clear();
                air.processBlock (one);

                ASSERT_TRUE (sameCoefficients (*air.getCoefficients(), *frameworkShelf (rate, air.getCurrentGainDb())))
                    << "rate " << rate << " gain " << air.getCurrentGainDb();
                ++compared;
            }

            EXPECT_EQ (air.getCurrentGainDb(), target) << rate;
        }

        // compared is 6 × (rampSteps + 1) per rate, so exceeding 264 means each glide takes at
        // least 44 steps.
        EXPECT_GT (compared, 6 * 44);
        EXPECT_EQ (air.getCoefficients().get(), object) << "no new coefficient object while gliding";
        EXPECT_EQ (air.getCoefficients()->getRawCoefficients(), storage);
    }
}

TEST (AirEQ, OutputEqualsFilteringWithTheFrameworkShelf)
{
    // The reference: the framework's smoother stepped once per sample, its
    // value a fresh framework shelf shared by both channels' filters.
    AirEQ<float> air;
    air.prepare (44100.0, 2);
    air.setGainDb (9.0f);

    // The reference steps the framework's linear smoother once per sample and rebuilds the shelf
    // only when its value moves, sharing one shelf between both channels.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
    gain.reset (rampSteps (44100.0));
    gain.setCurrentAndTargetValue (0.0f);
    gain.setTargetValue (9.0f);

    std::vector<juce::dsp::IIR::Filter<float>> reference (2);
    for (auto& f : reference)
    {
        f.coefficients = frameworkShelf (44100.0, 0.0f);
        f.reset();
    }

    float last = 0.0f;

    for (int block = 0; block < 12; ++block)
    {
        // Block lengths follow 1 + (block × 37) % 20: 1, 18, 15, 12 and so on, so the glide
        // crosses blocks of every size from 1 to 20.
        auto buffer = noise (2, 1 + (block * 37) % 20, (unsigned) block);
        auto expected = buffer;
        air.processBlock (buffer);

        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            if (const auto g = gain.getNextValue(); g != last)
            {
                last = g;
                auto shelf = frameworkShelf (44100.0, g);
                for (auto& f : reference)
                    f.coefficients = shelf;
            }

            for (int c = 0; c < 2; ++c)
                expected.setSample (c, i, reference[(size_t) c].processSample (expected.getSample (c, i)));
        }

        ASSERT_TRUE (sameBits (buffer, expected)) << "block " << block;
    }

    EXPECT_EQ (last, 9.0f);
    EXPECT_EQ (air.getCurrentGainDb(), 9.0f);
}

TEST (AirEQ, FullAirGivesSixDecibelsAtTenKilohertzAfterTheGlide)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        AirEQ<float> air;
        air.prepare (rate, 2);
        // At a 12 dB shelf gain the magnitude at the 10 kHz corner is half of it, 6 dB; it is 0 dB
        // at 100 Hz and above 10 dB at 20 kHz.
        air.setGainDb (12.0f);

        // The glide takes its samples whatever the blocks: stereo blocks of 7.
        juce::AudioBuffer<float> block (2, 7);
        int done = 0;
        // Seven-sample blocks continue while another would not reach the glide's end. The rest
        // then stops one sample short: with 48 steps the loop ends at 42 and the rest takes 5,
        // reaching 47.
        for (; done + 7 < rampSteps (rate); done += 7)
        {
            block.clear();
            air.processBlock (block);
        }

        juce::AudioBuffer<float> rest (2, rampSteps (rate) - done - 1);
        rest.clear();
        air.processBlock (rest);
        EXPECT_LT (air.getCurrentGainDb(), 12.0f) << "one sample before the end of the glide";

        juce::AudioBuffer<float> last (2, 1);
        last.clear();
        air.processBlock (last);
        EXPECT_EQ (air.getCurrentGainDb(), 12.0f);

        const auto& c = *air.getCoefficients();
        EXPECT_NEAR (juce::Decibels::gainToDecibels ((float) c.getMagnitudeForFrequency (10000.0, rate)), 6.0f, 0.05f) << rate;
        EXPECT_NEAR (juce::Decibels::gainToDecibels ((float) c.getMagnitudeForFrequency (100.0, rate)), 0.0f, 0.01f) << rate;
        EXPECT_GT (juce::Decibels::gainToDecibels ((float) c.getMagnitudeForFrequency (20000.0, rate)), 10.0f) << rate;
    }
}

TEST (AirEQ, LowSampleRatesStayFiniteAndBounded)
{
    for (const double rate : { 16000.0, 20000.0, 22050.0, 32000.0 })
    {
        AirEQ<float> air;
        air.prepare (rate, 2);
        air.setGainDb (12.0f);

        bool finite = true;
        float peak = 0.0f;

        for (int block = 0; block < 200; ++block)
        {
            auto buffer = noise (2, 256, (unsigned) block);
            air.processBlock (buffer);
            peak = std::max (peak, peakOf (buffer, finite));
        }

        EXPECT_TRUE (finite) << rate;
        EXPECT_LT (peak, 8.0f) << rate;
        // Below about 20.5 kHz the shelf corner must move below Nyquist; the peak bound of 8
        // applies to noise under a full 12 dB air boost.
        EXPECT_LT (AirEQ<float>::designFrequency ((float) rate), (float) rate * 0.5f) << rate;
    }

    // From 20.5 kHz up the shelf sits at 10 kHz exactly.
    for (const float rate : { 22050.0f, 44100.0f, 192000.0f })
        EXPECT_EQ (AirEQ<float>::designFrequency (rate), 10000.0f);
}

//==============================================================================
TEST (AnalogWarmth, BypassedAtOneTenthOfAPercentOrLess)
{
    // Drive at or below 0.1 %, negative included, disables the stage. The buffer passes bit for
    // bit and the drive ramp's countdown does not advance.
    for (const float percent : { -5.0f, 0.0f, 0.05f, 0.1f })
    {
        AnalogWarmth<float> warmth;
        warmth.prepare (48000.0, 2, 256);
        warmth.setDrive (percent);
        EXPECT_FALSE (warmth.isEnabled()) << percent;

        const auto countdown = warmth.getRamp().getCountdown();
        auto buffer = noise (2, 256, 1);
        const auto input = buffer;
        warmth.processBlock (buffer);

        EXPECT_TRUE (sameBits (buffer, input)) << percent;
        EXPECT_EQ (warmth.getRamp().getCountdown(), countdown) << "the drive stands still while bypassed";
    }
}

TEST (AnalogWarmth, DriveTargets)
{
    struct Case { float percent; float drive; bool enabled; };
    // Percent maps to 0.12 dB per percent: 0.11 → 0.0132 dB, 50 → 6 dB, 100 → 12 dB, with 250
    // limited to 12 dB. At 0 the drive target is unity gain.
    const Case cases[] = {
        { 0.0f,   1.0f,                                   false },
        { 0.11f,  juce::Decibels::decibelsToGain (0.0132f), true },
        { 50.0f,  juce::Decibels::decibelsToGain (6.0f),  true },
        { 100.0f, juce::Decibels::decibelsToGain (12.0f), true },
        { 250.0f, juce::Decibels::decibelsToGain (12.0f), true },
    };

    for (const auto& c : cases)
    {
        AnalogWarmth<float> warmth;
        warmth.prepare (44100.0, 2, 128);
        EXPECT_EQ (warmth.getRamp().getTarget(), 1.0f) << "prepare aims the drive at 0 dB";

        warmth.setDrive (c.percent);
        EXPECT_FLOAT_EQ (warmth.getRamp().getTarget(), c.drive) << c.percent;
        EXPECT_EQ (warmth.isEnabled(), c.enabled) << c.percent;
    }

    // 12 dB is 10^(12/20), about 3.981.
    EXPECT_NEAR (juce::Decibels::decibelsToGain (12.0f), 3.981f, 0.001f);
}

TEST (AnalogWarmth, FullDriveSaturatesALoudInputNearTanhOf576)
{
    AnalogWarmth<float> warmth;
    warmth.prepare (48000.0, 2, 512);
    warmth.setDrive (100.0f);

    juce::AudioBuffer<float> buffer (2, 512);

    // Eight blocks of constant 1.0 let the drive ramp settle before the last sample is checked.
    for (int block = 0; block < 8; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 512);

        warmth.processBlock (buffer);
    }

    const auto d = juce::Decibels::decibelsToGain (12.0f);
    // With d = 3.981: 0.85 × 3.981 = 3.384 and 0.15 × 15.85 = 2.377, which sum to about 5.76.
    const auto expected = std::tanh (0.85f * d + 0.15f * d * d);
    EXPECT_NEAR (expected, std::tanh (5.76f), 1e-4f);

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (buffer.getSample (c, 511), expected, 2e-3f) << c;
}

TEST (AnalogWarmth, QuietSignalsDropByTheCurvesSlopeJustAboveBypass)
{
    AnalogWarmth<float> warmth;
    warmth.prepare (48000.0, 1, 512);
    warmth.setDrive (0.11f);

    juce::AudioBuffer<float> buffer (1, 512);

    for (int block = 0; block < 8; ++block)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.001f, 512);
        warmth.processBlock (buffer);
    }

    // Just above bypass the drive is almost unity, and a 0.001 input comes out scaled by 0.85.
    EXPECT_NEAR (buffer.getSample (0, 511) / 0.001f, 0.85f, 2e-3f);
}

// A 512-sample block to a stage prepared for 256 must equal two 256-sample halves, bit for bit.
TEST (AnalogWarmth, LongerBlocksThanPreparedAreTakenInPieces)
{
    AnalogWarmth<float> whole, halves;
    for (auto* w : { &whole, &halves })
    {
        w->prepare (44100.0, 2, 256);
        w->setDrive (60.0f);
    }

    auto buffer = noise (2, 512, 4, 0.9f);
    juce::AudioBuffer<float> first (2, 256), second (2, 256);
    for (int c = 0; c < 2; ++c)
    {
        first.copyFrom (c, 0, buffer, c, 0, 256);
        second.copyFrom (c, 0, buffer, c, 256, 256);
    }

    whole.processBlock (buffer);
    halves.processBlock (first);
    halves.processBlock (second);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), first.getReadPointer (c), 256 * sizeof (float)), 0);
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c, 256), second.getReadPointer (c), 256 * sizeof (float)), 0);
    }
}
