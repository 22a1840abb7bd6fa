// Glides belong to the sample, not to the channel or the block: every stage
// that glides (the cut filters' cutoff, the air shelf's gain, the warmth's
// drive) advances once per sample and applies that sample's value to both
// sides. So a glide treats left and right alike and takes its set time
// whatever the block size.
#include "StageTable.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr double rate = 48000.0;

// Right after preparation, while the stage glides: an impulse on one side.
juce::AudioBuffer<float> impulseDuringTheGlide (const stagetest::StageKind& kind, int side)
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (side, 7, 0.8f);

    auto stage = kind.make();
    stage.prepareAndGlide (rate, 2, 512);
    stage.process (buffer);
    return buffer;
}

juce::AudioBuffer<float> glideInBlocksOf (const stagetest::StageKind& kind, int blockSize)
{
    auto signal = stagetest::noise (2, 4096, 8);
    auto stage = kind.make();
    stage.prepareAndGlide (rate, 2, 4096);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, signal.getNumSamples() - start));
        stage.process (block);
    }

    return signal;
}

bool sameChannel (const juce::AudioBuffer<float>& a, int channelOfA, const juce::AudioBuffer<float>& b, int channelOfB)
{
    return std::memcmp (a.getReadPointer (channelOfA), b.getReadPointer (channelOfB),
                        sizeof (float) * (size_t) a.getNumSamples()) == 0;
}
} // namespace

TEST (StageGlides, AnImpulseOnEitherSideDuringAGlideGivesMirrorImages)
{
    for (const auto& kind : stagetest::glidingStages)
    {
        const auto left = impulseDuringTheGlide (kind, 0);
        const auto right = impulseDuringTheGlide (kind, 1);
        EXPECT_TRUE (sameChannel (left, 0, right, 1)) << kind.what;
        EXPECT_TRUE (sameChannel (left, 1, right, 0)) << kind.what;
    }
}

TEST (StageGlides, AGlideIsTheSameWhateverTheBlockSize)
{
    for (const auto& kind : stagetest::glidingStages)
    {
        const auto whole = glideInBlocksOf (kind, 4096);
        for (const int blockSize : { 1, 7, 64, 95, 97, 512 })
            EXPECT_TRUE (stagetest::sameBits (glideInBlocksOf (kind, blockSize), whole)) << kind.what << ", blocks of " << blockSize;
    }
}
