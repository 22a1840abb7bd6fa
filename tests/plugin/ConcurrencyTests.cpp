// Parameter callbacks arrive on whatever thread changed the parameter while
// the audio thread processes. Run under ThreadSanitizer by the test script.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace testsupport;

// A second thread changes hall and cut parameters through setPlain, and calls parameterChanged
// directly, while this thread processes. Processing continues until that thread is done and at
// least 20 blocks have run.
TEST (Concurrency, HallAndCutChangesWhileProcessing)
{
    MorrowglassHallAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };

    std::thread controller ([&]
    {
        juce::Random random (5);
        for (int round = 0; round < 300; ++round)
        {
            setPlain (processor, "verbAlgo", (float) random.nextInt (24));
            setPlain (processor, "eqHiCut", 1000.0f + 19000.0f * random.nextFloat());
            setPlain (processor, "inLoCut", 20.0f + 980.0f * random.nextFloat());
            processor.parameterChanged ("eqLoCut", 20.0f + 500.0f * random.nextFloat());
        }
        running = false;
    });

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (9);
    int blocks = 0;
    while (running || blocks < 20)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        ++blocks;
    }
    controller.join();

    // The last hall choice is applied by the next block.
    setPlain (processor, "verbAlgo", 20.0f);
    // The next block applies the pending choice: versions match, and hall 20's decay of 6.8 s is
    // in the applied settings.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getAppliedSettings().version, processor.getCurrentSettings().version);
    EXPECT_NEAR (processor.getAppliedSettings().decay, 6.8f, 1e-4f);
}
