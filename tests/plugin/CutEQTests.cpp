// The four cut filters: glide, coefficient design, in-place updates, low rates
// and hand-over of targets from other threads.
#include "CutEQ.h"

#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace
{
using LowCut = CutEQ<float, true>;
using HighCut = CutEQ<float, false>;

using stagetest::noise;
using stagetest::rampSteps;
using stagetest::sameBits;

/** The section written out independently: (b0, b1, b2, a0, a1, a2), unnormalised. */
std::array<float, 6> sectionFor (bool lowCut, float fc, float sampleRate)
{
    const float K = std::tan (3.14159274f * fc / sampleRate);
    const float r = 1.4142271f;

    if (lowCut)
    {
        const float D = 1.0f + r * K + K * K;
        const float b0 = 1.0f / D;
        return { b0, -2.0f * b0, b0, 1.0f, 2.0f * (K * K - 1.0f) * b0, (1.0f - r * K + K * K) * b0 };
    }

    const float u = 1.0f / K;
    const float D = 1.0f + r * u + u * u;
    const float b0 = 1.0f / D;
    return { b0, 2.0f * b0, b0, 1.0f, 2.0f * (1.0f - u * u) * b0, (1.0f - r * u + u * u) * b0 };
}

/** The straightforward way to run the filter: a new coefficient object for
    every change of the gliding cutoff, installed in every channel. */
struct ReferenceCut
{
    ReferenceCut (bool isLowCut, double rate, int channels)
        : lowCut (isLowCut), sampleRate ((float) rate), filters ((size_t) channels)
    {
        ramp.setCurrentAndTarget (20000.0f);
        ramp.reset (rampSteps (rate));
        install (20000.0f);

        for (auto& f : filters)
            f.reset();
    }

    void install (float fc)
    {
        const auto v = sectionFor (lowCut, fc, sampleRate);
        juce::dsp::IIR::Coefficients<float>::Ptr fresh = new juce::dsp::IIR::Coefficients<float> (v[0], v[1], v[2], v[3], v[4], v[5]);

        for (auto& f : filters)
            f.coefficients = fresh;
    }

    // One glide step per sample, its cutoff shared by every channel.
    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto fc = ramp.getNextValue();

            if (fc != last)
            {
                last = fc;
                install (fc);
            }

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, filters[(size_t) c].processSample (buffer.getSample (c, i)));
        }
    }

    bool lowCut;
    float sampleRate;
    float last = 20000.0f;
    LinearRamp ramp;
    std::vector<juce::dsp::IIR::Filter<float>> filters;
};

template <typename Cut>
void park (Cut& cut, double rate, int channels, float hz)
{
    cut.prepare (rate, channels, 512);
    cut.setTargetCutoff (hz);
    juce::AudioBuffer<float> silence (channels, rampSteps (rate));
    silence.clear();
    cut.processBlock (silence);
}
} // namespace

TEST (CutEQ, PrepareParksAtTheTopWithTheRampLengthOfTheRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        LowCut cut;
        cut.prepare (rate, 2, 512);

        EXPECT_EQ (cut.getNumFilters(), 2u);
        EXPECT_EQ (cut.getRamp().getStepsToTarget(), rampSteps (rate)) << rate;
        EXPECT_EQ (cut.getTargetCutoff(), 20000.0f);
        EXPECT_FALSE (cut.getRamp().isSmoothing());

        // The design angle at 20 kHz is pi x 20000 = 62831.855 in float.
        const auto expected = sectionFor (true, 20000.0f, (float) rate);
        const auto* raw = cut.getCoefficients()->getRawCoefficients();
        EXPECT_EQ (juce::MathConstants<float>::pi * 20000.0f, 62831.855f);
        EXPECT_EQ (raw[0], expected[0]);
        EXPECT_EQ (raw[4], expected[5]);
    }

    HighCut mono;
    mono.prepare (48000.0, 0, 512);
    EXPECT_EQ (mono.getNumFilters(), 1u) << "at least one filter even without channels";
}

TEST (CutEQ, ReachesTheTargetWithinTheRampOnEveryChannelAlike)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto steps = rampSteps (rate);

        // One sample short of the ramp is not there yet, in stereo as in mono.
        for (const int channels : { 1, 2 })
        {
            LowCut shortOfIt;
            shortOfIt.prepare (rate, channels, 4096);
            shortOfIt.setTargetCutoff (500.0f);
            juce::AudioBuffer<float> almost (channels, steps - 1);
            almost.clear();
            shortOfIt.processBlock (almost);
            EXPECT_NE (shortOfIt.getCurrentCutoff(), 500.0f) << channels << " channels";
            EXPECT_EQ (shortOfIt.getRamp().getCountdown(), 1) << channels << " channels";
        }

        // The same signal on both sides of a glide comes out the same on both.
        LowCut cut;
        cut.prepare (rate, 2, 4096);
        cut.setTargetCutoff (500.0f);
        auto buffer = noise (2, steps + 200, 3);
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
        cut.processBlock (buffer);

        EXPECT_EQ (cut.getCurrentCutoff(), 500.0f) << rate;
        EXPECT_FALSE (cut.getRamp().isSmoothing());
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1),
                                sizeof (float) * (size_t) buffer.getNumSamples()), 0) << rate;
    }
}

TEST (CutEQ, CoefficientsAtTheEndsOfTheRangeAt48k)
{
    const float K20k = std::tan (3.14159274f * 20000.0f / 48000.0f);
    EXPECT_NEAR (K20k, 3.732f, 0.001f);
    EXPECT_NEAR (1.0f / K20k, 0.268f, 0.001f);

    struct Case { bool lowCut; float hz; };
    for (const auto c : { Case { true, 20.0f }, Case { false, 20000.0f }, Case { true, 20000.0f }, Case { false, 20.0f } })
    {
        const auto expected = sectionFor (c.lowCut, c.hz, 48000.0f);
        juce::dsp::IIR::Coefficients<float>::Ptr coefficients;

        if (c.lowCut)
        {
            LowCut cut;
            park (cut, 48000.0, 2, c.hz);
            coefficients = cut.getCoefficients();
        }
        else
        {
            HighCut cut;
            park (cut, 48000.0, 2, c.hz);
            coefficients = cut.getCoefficients();
        }

        const auto* raw = coefficients->getRawCoefficients();
        EXPECT_EQ (raw[0], expected[0]) << c.hz;
        EXPECT_EQ (raw[1], expected[1]) << c.hz;
        EXPECT_EQ (raw[2], expected[2]) << c.hz;
        EXPECT_EQ (raw[3], expected[4]) << c.hz;
        EXPECT_EQ (raw[4], expected[5]) << c.hz;

        // Butterworth-like: about -3 dB at the cutoff, full rejection at the far end.
        EXPECT_NEAR (juce::Decibels::gainToDecibels ((float) coefficients->getMagnitudeForFrequency (c.hz, 48000.0)), -3.01f, 0.01f);
        EXPECT_NEAR (coefficients->getMagnitudeForFrequency (c.lowCut ? 0.0 : 24000.0, 48000.0), 0.0, 1e-6);
    }
}

TEST (CutEQ, InPlaceUpdatesMatchFreshCoefficientObjectsAndAllocateNothing)
{
    for (const bool lowCut : { true, false })
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            LowCut low;
            HighCut high;
            auto process = [&] (juce::AudioBuffer<float>& b) { lowCut ? low.processBlock (b) : high.processBlock (b); };
            auto setTarget = [&] (float hz) { lowCut ? low.setTargetCutoff (hz) : high.setTargetCutoff (hz); };
            const auto& coefficients = lowCut ? low.getCoefficients() : high.getCoefficients();

            lowCut ? low.prepare (rate, 2, 512) : high.prepare (rate, 2, 512);
            ReferenceCut reference (lowCut, rate, 2);

            const auto* object = coefficients.get();
            const auto* storage = coefficients->getRawCoefficients();

            std::mt19937 rng (11);
            std::uniform_int_distribution<int> blockSize (1, 300);
            std::uniform_real_distribution<float> hz (20.0f, 20000.0f);
            int glides = 0;

            for (int block = 0; block < 400; ++block)
            {
                if (block % 3 == 0)
                {
                    const auto target = hz (rng);
                    setTarget (target);
                    reference.ramp.setTarget (target);
                    ++glides;
                }

                auto buffer = noise (2, blockSize (rng), (unsigned) block);
                auto expected = buffer;
                process (buffer);
                reference.process (expected);

                ASSERT_TRUE (sameBits (buffer, expected)) << "lowCut " << lowCut << " rate " << rate << " block " << block;
            }

            EXPECT_GT (glides, 100);
            EXPECT_EQ (coefficients.get(), object);
            EXPECT_EQ (coefficients->getRawCoefficients(), storage);
            // The channels' sections read the instance's one object in place;
            // nothing else holds a copy that could go stale.
            EXPECT_EQ (coefficients->getReferenceCount(), 1) << "held by the instance only";
        }
    }
}

TEST (CutEQ, LowSampleRatesStayFiniteAndBounded)
{
    // A fast glide in a transposed direct form leaves a short transient at any
    // rate (the same as with fresh coefficient objects); what must not happen
    // at low rates is a section that keeps growing once the cutoff stands.
    for (const double rate : { 22050.0, 32000.0, 40000.0 })
    {
        for (const bool lowCut : { true, false })
        {
            const auto what = juce::String (rate) + (lowCut ? " low cut" : " high cut");
            LowCut low;
            HighCut high;
            lowCut ? low.prepare (rate, 2, 512) : high.prepare (rate, 2, 512);

            bool finite = true;
            const float targets[] = { 20000.0f, 20.0f, 20000.0f, 11000.0f, 20000.0f };

            for (const auto target : targets)
            {
                lowCut ? low.setTargetCutoff (target) : high.setTargetCutoff (target);
                float settledPeak = 0.0f;

                for (int block = 0; block < 40; ++block)
                {
                    auto buffer = noise (2, 512, (unsigned) block);
                    lowCut ? low.processBlock (buffer) : high.processBlock (buffer);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 512; ++i)
                        {
                            finite = finite && std::isfinite (buffer.getSample (c, i));

                            if (block >= 20)
                                settledPeak = std::max (settledPeak, std::abs (buffer.getSample (c, i)));
                        }
                }

                EXPECT_LT (settledPeak, 1.0f) << what << " at " << target << " Hz";
            }

            EXPECT_TRUE (finite) << what;

            // The cutoff itself keeps the value asked for; only the design is limited.
            const auto cutoff = lowCut ? low.getCurrentCutoff() : high.getCurrentCutoff();
            const auto designed = lowCut ? low.getDesignedCutoff() : high.getDesignedCutoff();
            EXPECT_EQ (cutoff, 20000.0f) << what;
            EXPECT_LT (designed, (float) rate * 0.5f) << what;
        }
    }
}

TEST (CutEQ, LowestCutoffsAtHighRatesStillBlockDC)
{
    // At high rates a 20 Hz section has its poles a hair from z = 1, and the
    // float coefficients can land one on the circle: the low cut then holds
    // a step for good instead of letting it decay. A step of DC must die away
    // through the low cut, and pass the high cut at unity, at every rate. (At
    // these ratios the float section's rounding lets a trace of DC through,
    // a few parts in ten thousand; a held step stays near full scale.)
    for (const double rate : { 44100.0, 192000.0, 352800.0, 384000.0 })
    {
        LowCut low;
        HighCut high;
        low.prepare (rate, 2, 4096);
        high.prepare (rate, 2, 4096);
        low.setTargetCutoff (20.0f);
        high.setTargetCutoff (1000.0f);

        juce::AudioBuffer<float> lowOut (2, 4096), highOut (2, 4096);
        for (int done = 0; done < (int) (2.0 * rate); done += 4096)
        {
            for (auto* buffer : { &lowOut, &highOut })
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer->getWritePointer (c), 1.0f, 4096);

            low.processBlock (lowOut);
            high.processBlock (highOut);
        }

        EXPECT_LT (std::abs (lowOut.getSample (0, 4095)), 1.0e-2f) << rate;
        EXPECT_NEAR (highOut.getSample (0, 4095), 1.0f, 1.0e-3f) << rate;
        EXPECT_LE (low.getDesignedCutoff(), 20.0f + LowCut::lowestDesignFraction * (float) rate) << rate;
    }
}

TEST (CutEQ, CommonRatesAreDesignedAtTheCutoffItself)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        HighCut cut;
        park (cut, rate, 1, 20000.0f);
        EXPECT_EQ (cut.getDesignedCutoff(), 20000.0f) << rate;
        EXPECT_GT (HighCut::designLimitFraction * (float) rate, HighCut::maxCutoff) << rate;

        const auto expected = sectionFor (false, 20000.0f, (float) rate);
        EXPECT_EQ (cut.getCoefficients()->getRawCoefficients()[3], expected[4]) << rate;
    }
}

TEST (CutEQ, EmptyBlockChangesNothing)
{
    LowCut cut;
    cut.prepare (48000.0, 2, 512);
    cut.setTargetCutoff (800.0f);

    juce::AudioBuffer<float> empty (2, 0);
    cut.processBlock (empty);
    EXPECT_EQ (cut.getTargetCutoff(), 20000.0f) << "the target waits for a block with samples";
    EXPECT_FALSE (cut.getRamp().isSmoothing());

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    cut.processBlock (one);
    EXPECT_EQ (cut.getTargetCutoff(), 800.0f);
    EXPECT_EQ (cut.getRamp().getCountdown(), 96 - 1) << "one step for the one sample of both channels";
}

TEST (CutEQ, TargetsFromAnotherThreadWhileProcessing)
{
    HighCut cut;
    cut.prepare (48000.0, 2, 64);

    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> hz (20.0f, 20000.0f);

        for (int i = 0; i < 20000; ++i)
            cut.setTargetCutoff (hz (rng));

        cut.setTargetCutoff (1234.0f);
        done = true;
    });

    bool finite = true;
    auto runBlock = [&]
    {
        auto buffer = noise (2, 64, 9);
        cut.processBlock (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                // A glide of a few milliseconds across the whole range rings
                // loudly for a moment (tens of times the input); what must
                // never happen is a section that runs away.
                finite = finite && std::isfinite (buffer.getSample (c, i)) && std::abs (buffer.getSample (c, i)) < 1000.0f;
    };

    while (! done)
        runBlock();

    writer.join();

    for (int i = 0; i < 4; ++i)
        runBlock();

    EXPECT_TRUE (finite);
    EXPECT_EQ (cut.getTargetCutoff(), 1234.0f);
    EXPECT_EQ (cut.getCurrentCutoff(), 1234.0f);
}
