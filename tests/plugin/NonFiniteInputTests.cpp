// A glitching upstream plug-in or a corrupt file can deliver NaN, infinity or
// a finite value no real signal reaches (1e15, 1e30, the largest float; from
// 2^20, about +120 dBFS, on). Such a sample must count as silence, before any
// state sees it: the render equals, bit for bit, the render with zeros in its
// place, dry or wet. A loud but possible sample (+60 dBFS) passes untouched.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Poison
{
    const char* what;
    int start;
    int length;
    std::vector<float> values; // cycled over the poisoned samples
};

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

const float largest = std::numeric_limits<float>::max();

// The smallest magnitude refused, and the largest that passes.
const float refusedFrom = 1048576.0f;
const float largestPassing = std::nextafter (refusedFrom, 0.0f);

const Poison poisons[] = {
    { "one NaN", 24000, 1, { nan } },
    { "one +Inf", 1000, 1, { inf } },
    { "one -Inf", 7777, 1, { -inf } },
    { "10 ms of NaN", 12000, 480, { nan } },
    { "10 ms of NaN and both infinities on one side only", 30001, 480, { nan, inf, -inf } },
    { "one 1e30", 24000, 1, { 1.0e30f } },
    { "one -1e15", 5000, 1, { -1.0e15f } },
    { "10 ms of the largest floats, both signs", 12000, 480, { largest, -largest } },
    { "one 2^20, the smallest refused value", 9000, 1, { refusedFrom } },
};

struct Setup
{
    const char* what;
    std::function<void (MorrowglassHallAudioProcessor&)> apply;
};

const Setup setups[] = {
    { "defaults", [] (MorrowglassHallAudioProcessor&) {} },
    { "every stage working: warmth, air, focus, gains",
      [] (MorrowglassHallAudioProcessor& p)
      {
          setPlain (p, "colorWarmth", 60.0f);
          setPlain (p, "colorAir", 50.0f);
          setPlain (p, "focusStrength", 40.0f);
          setPlain (p, "inputGain", 6.0f);
          setPlain (p, "outputGain", -3.0f);
      } },
};

// Every stage working, both gains at +24 dB.
const Setup loudestSetup { "every stage working, largest gains", [] (MorrowglassHallAudioProcessor& p)
                           {
                               setups[1].apply (p);
                               setPlain (p, "inputGain", 24.0f);
                               setPlain (p, "outputGain", 24.0f);
                           } };

juce::AudioBuffer<float> noise (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::Random random (17);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.4f * (random.nextFloat() - 0.5f));
    return buffer;
}

void fill (juce::AudioBuffer<float>& buffer, const Poison& poison, bool withPoison)
{
    const auto oneSide = poison.values.size() > 1;
    for (int c = 0; c < (oneSide ? 1 : 2); ++c)
        for (int i = 0; i < poison.length; ++i)
            buffer.setSample (c, poison.start + i, withPoison ? poison.values[(size_t) i % poison.values.size()] : 0.0f);
}

juce::AudioBuffer<float> renderWith (const Setup& setup, float mixPercent, const juce::AudioBuffer<float>& input)
{
    MorrowglassHallAudioProcessor processor;
    setup.apply (processor);
    setPlain (processor, "mix", mixPercent);
    processor.prepareToPlay (rate, blockSize);
    return render (processor, input, blockSize);
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace

TEST (NonFiniteInput, RendersExactlyAsSilenceInItsPlace)
{
    const auto clean = noise ((int) rate);

    for (const auto& setup : setups)
        for (const auto& poison : poisons)
            for (const auto mix : { 0.0f, 50.0f, 100.0f })
            {
                SCOPED_TRACE (std::string (setup.what) + ", " + poison.what + ", mix " + std::to_string (mix));

                auto poisoned = clean;
                auto zeroed = clean;
                fill (poisoned, poison, true);
                fill (zeroed, poison, false);

                const auto expected = renderWith (setup, mix, zeroed);
                const auto actual = renderWith (setup, mix, poisoned);
                ASSERT_TRUE (allFinite (expected));
                EXPECT_TRUE (sameBits (actual, expected));
            }
}

TEST (NonFiniteInput, LoudButPossibleSamplesPassThroughUntouched)
{
    // Dry, at unity gains, the output is the input: a sample of +60 dBFS or
    // just under the refusal threshold reaches the host as it came, and wet
    // it is heard (the render differs from the one with silence there).
    const auto clean = noise ((int) rate);

    for (const auto loud : { 1.0e3f, -1.0e3f, largestPassing, -largestPassing })
    {
        SCOPED_TRACE (loud);
        auto input = clean;
        auto zeroed = clean;
        input.setSample (0, 6000, loud);
        zeroed.setSample (0, 6000, 0.0f);

        const auto dry = renderWith (setups[0], 0.0f, input);
        EXPECT_EQ (dry.getSample (0, 6000), loud);

        const auto wet = renderWith (setups[0], 100.0f, input);
        EXPECT_TRUE (allFinite (wet));
        EXPECT_FALSE (sameBits (wet, renderWith (setups[0], 100.0f, zeroed)));
    }
}

TEST (NonFiniteInput, TheLargestPassingInputAtTheLargestGainsStaysFinite)
{
    // 10 ms just under the threshold, alternating in sign, at +24 dB in and
    // out with every stage working: nothing inside overflows, so the host
    // gets finite samples and the reverb carries on.
    const auto length = (int) rate;
    auto input = noise (length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 480; ++i)
            input.setSample (c, 4800 + i, (i % 2 == 0 ? 1.0f : -1.0f) * largestPassing);

    for (const auto& setup : { setups[0], setups[1], loudestSetup })
        for (const auto mix : { 0.0f, 50.0f, 100.0f })
        {
            SCOPED_TRACE (std::string (setup.what) + ", mix " + std::to_string (mix));
            const auto output = renderWith (setup, mix, input);
            EXPECT_TRUE (allFinite (output));
            EXPECT_GT (rms (output, length - 4800, 4800), 0.0f) << "the path still sounds after the burst";
        }
}
