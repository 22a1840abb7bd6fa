// Bit-exact regression guard for the whole audio path. The engine and the
// stages are defined to the float, so any restructuring for speed must leave
// every output bit where it was. Each case renders seconds of noise through a
// fresh processor with its own settings and automation and compares a 64-bit
// hash of the output's bit patterns with the value recorded when the path was
// known good.
//
// The recorded hashes hold for this toolchain and its maths library (tan, exp,
// pow and friends feed the coefficient designs); a different C library may
// round a transcendental differently and then needs its own recording. A case
// whose hash changes on the same toolchain is a real change of output.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

using namespace testsupport;

namespace
{
struct GoldenCase
{
    const char* what;
    double sampleRate;
    int blockSize;             // 0: block sizes vary pseudo-randomly
    double seconds;
    std::function<void (MorrowglassHallAudioProcessor&)> setUp;
    std::function<void (MorrowglassHallAudioProcessor&, int startSample, double rate)> automate;
    std::uint64_t expectedHash;
};

std::uint64_t fnv1a (std::uint64_t hash, std::uint32_t word)
{
    for (int byte = 0; byte < 4; ++byte)
    {
        hash ^= (word >> (8 * byte)) & 0xFFu;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::uint64_t hashOf (const juce::AudioBuffer<float>& buffer)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto sample = buffer.getSample (c, i);
            std::uint32_t bits;
            std::memcpy (&bits, &sample, sizeof bits);
            hash = fnv1a (hash, bits);
        }
    }
    return hash;
}

juce::AudioBuffer<float> noise (int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

juce::AudioBuffer<float> renderCase (const GoldenCase& golden)
{
    MorrowglassHallAudioProcessor processor;
    if (golden.setUp)
        golden.setUp (processor);

    const auto maxBlock = golden.blockSize > 0 ? golden.blockSize : 2048;
    processor.prepareToPlay (golden.sampleRate, maxBlock);

    auto output = noise ((int) (golden.seconds * golden.sampleRate), 17);
    juce::MidiBuffer midi;
    juce::Random sizes (99);

    for (int start = 0; start < output.getNumSamples();)
    {
        if (golden.automate)
            golden.automate (processor, start, golden.sampleRate);

        const auto wanted = golden.blockSize > 0 ? golden.blockSize : 1 + sizes.nextInt (maxBlock);
        const auto n = juce::jmin (wanted, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
        start += n;
    }

    return output;
}

juce::String hex (std::uint64_t value)
{
    return "0x" + juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 16);
}

// A triangle between low and high with the given period, sampled per block.
float triangle (int startSample, double rate, double periodSeconds, float low, float high)
{
    const auto phase = std::fmod ((double) startSample / rate, periodSeconds) / periodSeconds;
    const auto t = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return low + (float) t * (high - low);
}
} // namespace

TEST (GoldenRender, OutputBitsMatchTheRecordedRenders)
{
    const GoldenCase cases[] = {
        { "default hall, block 512", 48000.0, 512, 10.0, {}, {}, 0xf0584ac1f28345d4ull },
        { "default hall, block 64", 48000.0, 64, 3.0, {}, {}, 0x10414152b3d00d7cull },
        { "warmth 50 %, air 100 %, focus, block 256", 48000.0, 256, 10.0,
          [] (MorrowglassHallAudioProcessor& p)
          {
              setPlain (p, "colorWarmth", 50.0f);
              setPlain (p, "colorAir", 100.0f);
              setPlain (p, "focusStrength", 60.0f);
              setPlain (p, "mix", 70.0f);
          },
          {}, 0x1bf2f36e68bcdfd6ull },
        { "hall changes, varying blocks", 48000.0, 0, 10.0, {},
          [] (MorrowglassHallAudioProcessor& p, int start, double rate)
          {
              const auto second = (int) (start / rate);
              static const float halls[] = { 2.0f, 7.0f, 13.0f, 20.0f, 5.0f };
              const auto hall = halls[(size_t) (second / 2) % 5];
              if (plain (p, "verbAlgo") != hall)
                  setPlain (p, "verbAlgo", hall);
          },
          0xb6f43842d2069f77ull },
        { "automation of every engine control and the cuts, 44.1 kHz", 44100.0, 480, 10.0,
          [] (MorrowglassHallAudioProcessor& p) { setPlain (p, "colorAir", 40.0f); },
          [] (MorrowglassHallAudioProcessor& p, int start, double rate)
          {
              setPlain (p, "preDelay", triangle (start, rate, 3.0, 10.0f, 120.0f));
              setPlain (p, "wanderHz", triangle (start, rate, 2.0, 0.1f, 3.0f));
              setPlain (p, "decay", triangle (start, rate, 4.0, 0.5f, 8.0f));
              setPlain (p, "diffusion", triangle (start, rate, 5.0, 10.0f, 90.0f));
              setPlain (p, "dampingHiFreq", triangle (start, rate, 3.5, 2000.0f, 12000.0f));
              setPlain (p, "dampingLoMult", triangle (start, rate, 2.5, 0.3f, 0.9f));
              setPlain (p, "modRate", triangle (start, rate, 6.0, 0.2f, 4.0f));
              setPlain (p, "eqHiCut", triangle (start, rate, 1.5, 3000.0f, 16000.0f));
              setPlain (p, "eqLoCut", triangle (start, rate, 2.2, 40.0f, 600.0f));
              setPlain (p, "inLoCut", triangle (start, rate, 1.7, 20.0f, 300.0f));
              setPlain (p, "colorAir", triangle (start, rate, 0.9, 0.0f, 100.0f));
              setPlain (p, "mix", triangle (start, rate, 2.8, 30.0f, 100.0f));
          },
          0xf50e1b4125521e96ull },
        { "room size change, 96 kHz, warmth 100 %", 96000.0, 1024, 4.0,
          [] (MorrowglassHallAudioProcessor& p)
          {
              setPlain (p, "colorWarmth", 100.0f);
              setPlain (p, "inputGain", 12.0f);
          },
          [] (MorrowglassHallAudioProcessor& p, int start, double rate)
          {
              if (start >= (int) (2.0 * rate) && plain (p, "roomSize") != 20.0f)
                  setPlain (p, "roomSize", 20.0f);
          },
          0xeea1c70a80d7728bull },
    };

    for (const auto& golden : cases)
    {
        const auto output = renderCase (golden);

        // A render that went silent would still hash to something.
        EXPECT_GT (rms (output, output.getNumSamples() / 2, output.getNumSamples() / 2), 1.0e-3f) << golden.what;

        const auto hash = hashOf (output);
        EXPECT_EQ (hash, golden.expectedHash) << golden.what << ": rendered " << hex (hash) << ", recorded "
                                              << hex (golden.expectedHash);
    }
}
