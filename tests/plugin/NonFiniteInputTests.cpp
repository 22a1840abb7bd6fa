// A glitching upstream plug-in or a corrupt file can deliver NaN or infinity.
// Such a sample must count as silence, before any state sees it: the render
// equals, bit for bit, the render with zeros in its place, dry or wet. And an
// input so large that the filters overflow inside must not reach the host as
// NaN or infinity.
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

const Poison poisons[] = {
    { "one NaN", 24000, 1, { nan } },
    { "one +Inf", 1000, 1, { inf } },
    { "one -Inf", 7777, 1, { -inf } },
    { "10 ms of NaN", 12000, 480, { nan } },
    { "10 ms of NaN and both infinities on one side only", 30001, 480, { nan, inf, -inf } },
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

TEST (NonFiniteInput, AnInputThatOverflowsTheFiltersNeverReachesTheHostAsNaN)
{
    // 10 ms at the largest finite float, alternating in sign: the cut filters
    // and the engines overflow inside. Each stage restarts from silence (their
    // own tests show it); whatever is left, the host gets finite samples.
    const auto length = (int) rate;
    auto input = noise (length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 480; ++i)
            input.setSample (c, 4800 + i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());

    for (const auto& setup : setups)
        for (const auto mix : { 0.0f, 50.0f, 100.0f })
        {
            SCOPED_TRACE (std::string (setup.what) + ", mix " + std::to_string (mix));
            EXPECT_TRUE (allFinite (renderWith (setup, mix, input)));
        }
}
