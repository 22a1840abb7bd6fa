// The built VST3 bundle under a fuzzing host: every parameter to a new random
// value with every block, through the host's parameter queue, as the host
// that first made the late reverb run away did (22.05 kHz, blocks of one
// sample). The output stays finite and bounded and the tail dies away.
#include "../support/AutomationFuzz.h"
#include "host/PluginHost.h"

#include <gtest/gtest.h>

TEST (HostedAutomationFuzz, RandomValuesAtEveryBlockKeepTheHostedOutputBounded)
{
    using automationfuzz::Motion;

    const automationfuzz::Run runs[] = {
        { 22050.0, 1, 1, Motion::random, 0.75, 1.0 },
        { 22050.0, 64, 2, Motion::random, 1.0, 1.0 },
        { 8000.0, 0, 3, Motion::random, 1.0, 1.0, 512 },
        { 22050.0, 1, 4, Motion::sweep, 0.75, 1.0 },
    };

    for (const auto& run : runs)
    {
        SCOPED_TRACE (juce::String (run.rate) + " Hz, block " + juce::String (run.blockSize) + ", seed "
                      + juce::String (run.seed));

        const auto maxBlock = automationfuzz::largestBlock (run);
        auto loaded = morrowglass::loadPlugin (juce::File (MORROWGLASS_TEST_BUNDLE), run.rate, maxBlock);
        ASSERT_TRUE (loaded) << loaded.error;
        loaded.instance->prepareToPlay (run.rate, maxBlock);

        const auto outcome = automationfuzz::fuzz (*loaded.instance, run);
        EXPECT_EQ (outcome.firstNonFinite, -1) << "first non-finite output at sample " << outcome.firstNonFinite;
        EXPECT_LE (outcome.outputPeak, automationfuzz::outputBound (outcome.inputPeak));
        EXPECT_TRUE (outcome.tailEndRms <= 0.1f * outcome.tailStartRms || outcome.tailEndRms < 1.0e-5f)
            << "tail from " << outcome.tailStartRms << " to " << outcome.tailEndRms;
    }
}
