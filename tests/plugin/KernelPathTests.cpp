// The engine's lane-parallel sample loops (SSE2, and AVX2 and AVX-512 where
// the processor has them) against its scalar ones: the same processor, input,
// settings and automation rendered once with each, and with each way of
// running a chunk forced in turn, output compared bit for bit. Block sizes that split the engine's chunks and the lines'
// wrap-arounds at odd places (1, 17) and large blocks (4096), every
// hall, room-size changes (which resize every line mid-render) and automation
// of every engine control.
#include "ProcessorTestSupport.h"

#include "Parameters.h"
#include "hallverb/kernel_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>

using namespace testsupport;

namespace
{
// Restores the default loops when a test ends, whatever it selected.
struct KernelPathScope
{
    KernelPathScope (hallverb::KernelPath path, hallverb::ChunkApproach approach)
    {
        hallverb::selectKernelPath (path);
        hallverb::selectChunkApproach (approach);
    }
    ~KernelPathScope()
    {
        hallverb::selectKernelPath (hallverb::bestKernelPath());
        hallverb::selectChunkApproach (hallverb::ChunkApproach::any);
    }
};

struct PathCase
{
    juce::String what;
    double sampleRate;
    int blockSize;
    double seconds;
    std::function<void (MorrowglassHallAudioProcessor&)> setUp;
    std::function<void (MorrowglassHallAudioProcessor&, int startSample, double rate)> automate;
};

juce::AudioBuffer<float> gatedNoise (int numSamples, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (4242);
    const auto gate = (int) (0.25 * rate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (i / gate) % 2 == 0 ? 0.5f * (2.0f * random.nextFloat() - 1.0f) : 0.0f);
    return buffer;
}

juce::AudioBuffer<float> renderWith (hallverb::KernelPath path, hallverb::ChunkApproach approach, const PathCase& c)
{
    const KernelPathScope scope (path, approach);
    MorrowglassHallAudioProcessor processor;
    if (c.setUp)
        c.setUp (processor);
    processor.prepareToPlay (c.sampleRate, c.blockSize);
    const auto input = gatedNoise ((int) (c.seconds * c.sampleRate), c.sampleRate);
    return render (processor, input, c.blockSize, [&] (int start) {
        if (c.automate)
            c.automate (processor, start, c.sampleRate);
    });
}

// First sample (frame x 2 + channel) whose bits differ, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            const auto x = a.getSample (c, i);
            const auto y = b.getSample (c, i);
            if (std::memcmp (&x, &y, sizeof x) != 0)
                return 2 * i + c;
        }
    return -1;
}

// A triangle between low and high with the given period, per block.
float triangle (int startSample, double rate, double periodSeconds, float low, float high)
{
    const auto phase = std::fmod ((double) startSample / rate, periodSeconds) / periodSeconds;
    const auto t = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return low + (float) t * (high - low);
}

void expectSameBits (const PathCase& c)
{
    const auto scalar = renderWith (hallverb::KernelPath::scalar, hallverb::ChunkApproach::any, c);
    EXPECT_GT (rms (scalar, 0, scalar.getNumSamples()), 1.0e-3f) << c.what;
    for (auto path : hallverb::kLanePaths)
    {
        if (! hallverb::kernelPathAvailable (path))
            continue;
        for (auto approach : hallverb::kChunkApproaches)
        {
            const auto lanes = renderWith (path, approach, c);
            const auto at = firstDifference (lanes, scalar);
            EXPECT_EQ (at, -1) << c.what << ", " << hallverb::kernelPathName (path) << ", "
                               << hallverb::chunkApproachName (approach) << ": first difference at frame " << at / 2
                               << ", channel " << at % 2;
        }
    }
}

// The hall chosen at the start and a room-size jump half way through, which
// resizes every line of both engines while they ring.
PathCase hallCase (int hall, int blockSize, double seconds)
{
    return { juce::String (std::string (mgl::hallNames[(size_t) hall])) + ", block " + juce::String (blockSize),
             48000.0,
             blockSize,
             seconds,
             [hall] (MorrowglassHallAudioProcessor& p) { setPlain (p, "verbAlgo", (float) hall); },
             [seconds] (MorrowglassHallAudioProcessor& p, int start, double rate)
             {
                 if (start >= (int) (0.5 * seconds * rate) && plain (p, "roomSize") != 15.0f)
                     setPlain (p, "roomSize", 15.0f);
             } };
}
} // namespace

TEST (KernelPaths, LanesAndScalarLoopsGiveTheSameBitsForEveryHall)
{
    ASSERT_TRUE (hallverb::kernelPathAvailable (hallverb::KernelPath::sse2)) << "no lane-parallel loops to compare";
    for (auto path : hallverb::kLanePaths)
        if (! hallverb::kernelPathAvailable (path))
            std::cerr << "[          ] this processor has no " << hallverb::kernelPathName (path)
                      << ": its loops are not compared\n";
    for (int hall = 0; hall < (int) mgl::hallNames.size(); ++hall)
    {
        expectSameBits (hallCase (hall, 17, 0.6));
        expectSameBits (hallCase (hall, 4096, 1.5));
    }
}

TEST (KernelPaths, LanesAndScalarLoopsGiveTheSameBitsUnderAutomation)
{
    const auto automateEverything = [] (MorrowglassHallAudioProcessor& p, int start, double rate)
    {
        setPlain (p, "preDelay", triangle (start, rate, 0.7, 0.0f, 200.0f));
        setPlain (p, "decay", triangle (start, rate, 0.9, 0.2f, 12.0f));
        setPlain (p, "diffusion", triangle (start, rate, 0.5, 0.0f, 100.0f));
        setPlain (p, "modDepth", triangle (start, rate, 0.6, 0.0f, 100.0f));
        setPlain (p, "modRate", triangle (start, rate, 0.8, 0.1f, 10.0f));
        setPlain (p, "wanderHz", triangle (start, rate, 0.4, 0.0f, 5.0f));
        setPlain (p, "dampingHiFreq", triangle (start, rate, 0.75, 1000.0f, 16000.0f));
        setPlain (p, "dampingLoFreq", triangle (start, rate, 0.65, 50.0f, 1000.0f));
        setPlain (p, "dampingHiMult", triangle (start, rate, 0.55, 0.1f, 1.5f));
        setPlain (p, "dampingLoMult", triangle (start, rate, 0.45, 0.3f, 2.0f));
        setPlain (p, "width", triangle (start, rate, 0.35, 0.0f, 100.0f));
        // Room changes every 0.3 s: the lines are resized again and again.
        setPlain (p, "roomSize", (start / (int) (0.3 * rate)) % 2 == 0 ? 100.0f : 0.0f);
    };

    const PathCase cases[] = {
        { "automation, block 1", 48000.0, 1, 0.35, {}, automateEverything },
        // Filters run in series in the engine's lanes are 3 samples apart:
        // blocks of one lag, of less than two and of just over two.
        { "automation, block 3", 48000.0, 3, 0.35, {}, automateEverything },
        { "automation, block 5", 48000.0, 5, 0.35, {}, automateEverything },
        { "automation, block 7", 48000.0, 7, 0.35, {}, automateEverything },
        { "automation, block 17", 48000.0, 17, 1.5, {}, automateEverything },
        { "automation, block 4096", 48000.0, 4096, 3.0, {}, automateEverything },
        { "automation, 44.1 kHz, block 17", 44100.0, 17, 1.5, {}, automateEverything },
        { "automation, 96 kHz, block 4096", 96000.0, 4096, 2.0, {}, automateEverything },
        { "hall changes, block 17", 48000.0, 17, 2.0, {},
          [] (MorrowglassHallAudioProcessor& p, int start, double rate)
          {
              const auto hall = (float) ((start / (int) (0.25 * rate)) * 7 % 24);
              if (plain (p, "verbAlgo") != hall)
                  setPlain (p, "verbAlgo", hall);
          } },
    };

    for (const auto& c : cases)
        expectSameBits (c);
}
