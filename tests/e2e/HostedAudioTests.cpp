// The hosted bundle processing audio as a DAW drives it.
#include "host/PluginHost.h"
#include "host/PluginInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Each test loads the bundle through this path; no test here reads anything else from disk.
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

// The load failure is reported with EXPECT, so the test carries on and an empty pointer comes
// back. Callers that go on to use the instance check it with ASSERT_NE first.
std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
{
    // The rate and block size are handed to the loader, yet every caller still calls prepareToPlay
    // itself before processing.
    auto loaded = morrowglass::loadPlugin (bundle(), sampleRate, blockSize);
    EXPECT_TRUE (loaded) << loaded.error;
    return std::move (loaded.instance);
}

// A missing ID fails the ASSERT_GE and returns from this helper only. The test itself keeps
// running with the parameter unset.
void setParameter (juce::AudioPluginInstance& instance, const char* id, float normalised)
{
    const auto index = morrowglass::findParameterIndex (instance, id);
    ASSERT_GE (index, 0) << id;
    // The value is normalised to 0..1, not in the parameter's own units.
    instance.getParameters()[index]->setValueNotifyingHost (normalised);
}

// Processes `input` in consecutive blocks whose sizes come from `nextSize`.
juce::AudioBuffer<float> process (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                  const std::function<int()>& nextSize)
{
    // The output starts as a copy of the input and is processed in place, block after block.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples();)
    {
        // The last block is cut to what is left. For example, 20000 samples in blocks of 4096 run
        // as four blocks of 4096 and then one of 3616.
        const auto n = juce::jmin (nextSize(), output.getNumSamples() - start);
        // The block points into the output's own channel memory at `start`, so processBlock writes
        // straight into the result.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        instance.processBlock (block, midi);
        start += n;
    }
    return output;
}

// An impulse on both sides once the cut filters have glided in from 20 kHz
// after preparation (2 ms): it then meets the filters the settings ask for.
juce::AudioBuffer<float> impulse (int length, double rate)
{
    // The impulse sits 5 ms in, after the 2 ms glide. That is 240 samples at 48 kHz and 960 at 192
    // kHz.
    const auto at = (int) (0.005 * rate);
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, at, 1.0f);
    buffer.setSample (1, at, 1.0f);
    return buffer;
}

// Outputs are compared by bit pattern, so a NaN matches the same NaN and +0 differs from -0.
// Copying the bytes avoids reading a float through an integer pointer.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// This is a sum of squares, not a mean, so longer windows give larger values. It adds up in double
// so that a long quiet tail is not rounded away.
double energy (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return sum;
}
} // namespace

TEST (HostedAudio, AnImpulseGivesAFiniteDecayingStereoTailAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto instance = load (rate, 512);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (rate, 512);

        // Three seconds of audio leave room for the late window below, which ends at 2.5 s.
        const auto length = (int) (rate * 3.0);
        const auto out = process (*instance, impulse (length, rate), [] { return 512; });
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << c << ":" << i;

        // Despite its name, this is half a second of samples: 24000 at 48 kHz. The early window
        // starts at 0.1 s, and the late one runs from 2 s to 2.5 s.
        const auto second = (int) rate / 2;
        for (int c = 0; c < 2; ++c)
        {
            const auto early = energy (out, c, second / 5, second);
            const auto late = energy (out, c, 4 * second, second);
            EXPECT_GT (early, 1e-4) << "channel " << c << " reverberates";
            EXPECT_LT (late, early * 0.1) << "channel " << c << " decays";
        }
        // The impulse is the same on both sides, so any difference between them comes from the
        // reverb.
        EXPECT_NE (energy (out, 0, 2000, second), energy (out, 1, 2000, second)) << "the sides differ: stereo";
        instance->releaseResources();
    }
}

TEST (HostedAudio, AnInstancePreparedAgainSoundsAsANewOne)
{
    // Ardour deactivates and activates an instance before it exports a
    // session: the export must not depend on what the instance played before.
    constexpr double rate = 48000.0;
    // Fixed seeds make the noise the same on every run. `earlier` is only there to leave state
    // behind in `used`.
    juce::AudioBuffer<float> input (2, 48000), earlier (2, 24000);
    juce::Random random (5);
    for (auto* buffer : { &input, &earlier })
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                buffer->setSample (c, i, 0.8f * (random.nextFloat() - 0.5f));

    auto fresh = load (rate, 512);
    ASSERT_NE (fresh, nullptr);
    fresh->prepareToPlay (rate, 512);
    const auto expected = process (*fresh, input, [] { return 512; });

    auto used = load (rate, 512);
    ASSERT_NE (used, nullptr);
    used->prepareToPlay (rate, 512);
    // The output is thrown away. Only what the instance keeps from this run matters.
    process (*used, earlier, [] { return 512; });
    used->releaseResources();
    used->prepareToPlay (rate, 512);
    const auto out = process (*used, input, [] { return 512; });

    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (bitsOf (out.getSample (c, i)), bitsOf (expected.getSample (c, i))) << c << ":" << i;
}

TEST (HostedAudio, OutputDoesNotDependOnTheHostsBlockSizes)
{
    // From the first sample: the glides that follow preparation advance per
    // sample, so they too are the same whatever the blocks.
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> input (2, 20000);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, 0.3f * (random.nextFloat() - 0.5f));

    auto render = [&] (std::function<int()> sizes)
    {
        // Every render gets a fresh instance prepared for blocks of up to 4096. The random sizes,
        // 1 to 3000, stay within that.
        auto instance = load (rate, 4096);
        instance->prepareToPlay (rate, 4096);
        return process (*instance, input, std::move (sizes));
    };

    // The reference uses 64-sample blocks. Each variant must match it exactly, with no tolerance.
    const auto reference = render ([] { return 64; });
    juce::Random sizes (11);
    const std::pair<const char*, std::function<int()>> variants[] = {
        { "1", [] { return 1; } },
        { "1024", [] { return 1024; } },
        { "4096", [] { return 4096; } },
        { "random", [&sizes] { return 1 + sizes.nextInt (3000); } },
    };

    for (const auto& [name, sizeOf] : variants)
    {
        const auto out = render (sizeOf);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), reference.getSample (c, i)) << name << " at " << i;
    }
}

TEST (HostedAudio, MonoInputReachesBothSides)
{
    constexpr double rate = 48000.0;
    auto instance = load (rate, 512);
    ASSERT_NE (instance, nullptr);

    juce::AudioProcessor::BusesLayout monoIn;
    monoIn.inputBuses.add (juce::AudioChannelSet::mono());
    monoIn.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be in place before prepareToPlay, which then prepares for one input
    // channel.
    ASSERT_TRUE (instance->setBusesLayout (monoIn));
    setParameter (*instance, "mix", 0.0f); // dry only: the input itself must appear on both sides
    instance->prepareToPlay (rate, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    // Only channel 0 carries the sine, and channel 1 starts at zero. Equal sides afterwards
    // therefore mean the plug-in copied the mono input across.
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
    // The dry sine carries roughly 64 in energy over 512 samples. This check rules out both sides
    // being silent, which would also pass the equality above.
    EXPECT_GT (energy (buffer, 1, 0, 512), 1.0);
}

TEST (HostedAudio, NaNInfinityAndAbsurdValuesFromUpstreamRenderAsSilence)
{
    // A glitching plug-in before ours in the chain: a single NaN, 10 ms of
    // infinities and NaN, and finite values no signal reaches (1e30, the
    // largest float). Through the bundle, dry or wet, the render equals the
    // one with zeros in their place, bit for bit.
    constexpr double rate = 48000.0;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    juce::AudioBuffer<float> zeroed (2, 24000);
    juce::Random random (23);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < zeroed.getNumSamples(); ++i)
            zeroed.setSample (c, i, 0.4f * (random.nextFloat() - 0.5f));
    // The clean buffer gets zeros exactly where the poisoned copy gets bad values, so the two
    // inputs differ only at those samples.
    zeroed.setSample (0, 3000, 0.0f);
    zeroed.setSample (1, 15000, 0.0f);
    zeroed.setSample (0, 20000, 0.0f);
    auto poisoned = zeroed;
    poisoned.setSample (0, 3000, nan);
    poisoned.setSample (1, 15000, 1.0e30f);
    poisoned.setSample (0, 20000, -std::numeric_limits<float>::max());
    // 480 samples are 10 ms at 48 kHz, cycling through NaN, +inf and -inf.
    for (int i = 0; i < 480; ++i)
        for (int c = 0; c < 2; ++c)
        {
            zeroed.setSample (c, 9000 + i, 0.0f);
            poisoned.setSample (c, 9000 + i, (i % 3 == 0) ? nan : (i % 3 == 1 ? inf : -inf));
        }

    // The mix values are normalised: 0 is dry only and 1 is wet only.
    for (const auto mix : { 0.0f, 0.5f, 1.0f })
    {
        auto render = [&] (const juce::AudioBuffer<float>& input)
        {
            auto instance = load (rate, 512);
            setParameter (*instance, "mix", mix);
            instance->prepareToPlay (rate, 512);
            return process (*instance, input, [] { return 512; });
        };

        const auto expected = render (zeroed);
        const auto actual = render (poisoned);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                ASSERT_EQ (bitsOf (actual.getSample (c, i)), bitsOf (expected.getSample (c, i))) << "mix " << mix << " at " << i;
            }
    }
}
