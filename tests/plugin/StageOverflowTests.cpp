// A recursive stage fed what an overflow upstream leaves (values near the
// largest float, infinities, NaN) must not keep any of it in its state: after
// that block it carries on exactly as the same stage would had the block been
// silent.
#include "StageTable.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// What an overflow leaves: the largest floats of either sign, and in the
// middle of them the infinities and the NaN they turn into.
juce::AudioBuffer<float> overflowingBurst()
{
    constexpr auto big = std::numeric_limits<float>::max();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float values[] = { big, -big, inf, -inf, std::numeric_limits<float>::quiet_NaN(), big };

    juce::AudioBuffer<float> burst (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            burst.setSample (c, i, values[(i / 40) % 6]);
    return burst;
}
} // namespace

TEST (StageOverflow, AfterABlockOfOverflowTheStageCarriesOnAsAfterSilence)
{
    for (const auto& kind : stagetest::glidingStages)
    {
        SCOPED_TRACE (kind.what);
        auto overflowed = kind.make();
        auto silent = kind.make();
        overflowed.prepareAndGlide (rate, 2, blockSize);
        silent.prepareAndGlide (rate, 2, blockSize);

        // Silence until every glide has ended, so only the burst differs.
        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
            a.clear();
            b.clear();
            overflowed.process (a);
            silent.process (b);
        }

        auto burst = overflowingBurst();
        juce::AudioBuffer<float> nothing (2, blockSize);
        nothing.clear();
        overflowed.process (burst);
        silent.process (nothing);

        for (int block = 0; block < 8; ++block)
        {
            auto a = stagetest::noise (2, blockSize, (unsigned) block);
            auto b = a;
            overflowed.process (a);
            silent.process (b);
            ASSERT_TRUE (stagetest::sameBits (a, b)) << "block " << block << " after the burst";
        }
    }
}
