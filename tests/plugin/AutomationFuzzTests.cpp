// A host may move any parameter at any block, however small the block and
// however wild the values (a fuzzing host, a broken automation lane, a
// controller sending noise). Whatever it does, the output must stay finite
// and bounded while noise plays, and the tail must die away once the input
// stops: every recursion of the path has to stay stable while its
// coefficients move.
#include "../support/AutomationFuzz.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

using namespace testsupport;

namespace
{
using automationfuzz::Motion;

std::string describe (const automationfuzz::Run& run)
{
    return std::to_string ((int) run.rate) + " Hz, block " + (run.blockSize > 0 ? std::to_string (run.blockSize) : "random")
           + ", seed " + std::to_string (run.seed) + (run.motion == Motion::random ? ", random" : ", sweep");
}

// Every block moves every parameter, and some moves cost in proportion to
// the rate (a new pre-delay rearranges its line): the input is as long as
// about 6000 blocks at 44.1 kHz and fewer above (and at most half a second),
// so the table runs in seconds. The runaway this guards against took the
// output past the bound within a tenth of a second at 22.05 kHz.
double inputSecondsFor (double rate, int blockSize)
{
    const auto blocks = 6000.0 * std::min (1.0, 44100.0 / rate);
    return juce::jlimit (0.002, 0.5, blocks * (blockSize > 0 ? blockSize : 2048) / rate);
}

void expectStable (const automationfuzz::Run& run)
{
    SCOPED_TRACE (describe (run));

    MorrowglassHallAudioProcessor processor;
    processor.prepareToPlay (run.rate, automationfuzz::largestBlock (run));
    const auto outcome = automationfuzz::fuzz (processor, run);

    EXPECT_EQ (outcome.firstNonFinite, -1) << "first non-finite output at sample " << outcome.firstNonFinite;
    EXPECT_LE (outcome.outputPeak, automationfuzz::outputBound (outcome.inputPeak));

    // Held still (with a short decay), the settings the automation left give
    // a tail that falls: by 20 dB between its first and last tenth of a
    // second, unless it was silent to begin with.
    EXPECT_TRUE (outcome.tailEndRms <= 0.1f * outcome.tailStartRms || outcome.tailEndRms < 1.0e-5f)
        << "tail from " << outcome.tailStartRms << " to " << outcome.tailEndRms;
}
} // namespace

TEST (AutomationFuzz, RandomValuesAtEveryBlockKeepTheOutputBoundedAtEveryRateAndBlockSize)
{
    int seed = 0;
    for (const auto rate : { 8000.0, 22050.0, 44100.0, 96000.0, 384000.0 })
        for (const auto blockSize : { 1, 17, 64, 512, 4096, 0 })
            expectStable ({ rate, blockSize, ++seed, Motion::random, inputSecondsFor (rate, blockSize), 1.5 });
}

TEST (AutomationFuzz, EveryParameterSweptSmoothlyKeepsTheOutputBounded)
{
    for (const auto rate : { 8000.0, 22050.0, 48000.0, 192000.0 })
        for (const auto blockSize : { 1, 64, 4096 })
            expectStable ({ rate, blockSize, 7, Motion::sweep, inputSecondsFor (rate, blockSize), 1.5 });
}

TEST (AutomationFuzz, DiffusionJumpingBackAndForthDoesNotPumpUpALongDecay)
{
    // Every loop allpass re-weighs what it holds when its coefficient jumps;
    // with a 20 s decay the network loses too little to make up for jumps
    // between 90 % and 50 % every 10 ms, which once grew it by some 20 dB a
    // second. Paced, the render stays where the render with the diffusion
    // held still is.
    constexpr double rate = 22050.0;
    constexpr int block = 220;

    auto peakWith = [] (bool jumping)
    {
        MorrowglassHallAudioProcessor processor;
        for (const auto& [id, value] : { std::pair { "decay", 20.0f }, { "roomSize", 0.0f }, { "dampingHiMult", 1.0f },
                                         { "dampingLoMult", 1.0f }, { "diffusion", 90.0f } })
            setPlain (processor, id, value);
        processor.prepareToPlay (rate, block);

        const auto output = render (processor, noiseBurst ((int) (4.0 * rate), (int) (4.0 * rate), 0.5f), block, [&] (int start)
        {
            if (jumping)
                setPlain (processor, "diffusion", (start / block) % 2 == 0 ? 90.0f : 50.0f);
        });
        return output.getMagnitude (0, output.getNumSamples());
    };

    const auto held = peakWith (false);
    const auto jumping = peakWith (true);
    ASSERT_TRUE (std::isfinite (jumping));
    EXPECT_LE (jumping, 4.0f * held) << "held still " << held;
}
