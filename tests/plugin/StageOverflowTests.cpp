// A recursive stage fed what an overflow upstream leaves (values near the
// largest float, infinities, NaN) must not keep any of it in its state: after
// that block it carries on exactly as the same stage would had the block been
// silent.
#include "AirEQ.h"
#include "AnalogWarmth.h"
#include "CutEQ.h"

#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// One stage behind a uniform face: prepared, set up and stepped block by block.
struct Stage
{
    std::function<void()> prepare;
    std::function<void (juce::AudioBuffer<float>&)> process;
};

struct StageKind
{
    const char* what;
    std::function<Stage()> make;
};

template <bool isLowCut>
Stage cutStage (float cutoff)
{
    auto cut = std::make_shared<CutEQ<float, isLowCut>>();
    return { [cut, cutoff]
             {
                 cut->prepare (rate, 2, blockSize);
                 cut->setTargetCutoff (cutoff);
             },
             [cut] (juce::AudioBuffer<float>& b) { cut->processBlock (b); } };
}

const StageKind stages[] = {
    { "low cut", [] { return cutStage<true> (500.0f); } },
    { "high cut", [] { return cutStage<false> (5000.0f); } },
    { "air shelf",
      []
      {
          auto air = std::make_shared<AirEQ<float>>();
          return Stage { [air]
                         {
                             air->prepare (rate, 2);
                             air->setGainDb (6.0f);
                         },
                         [air] (juce::AudioBuffer<float>& b) { air->processBlock (b); } };
      } },
    { "warmth",
      []
      {
          auto warmth = std::make_shared<AnalogWarmth<float>>();
          return Stage { [warmth]
                         {
                             warmth->prepare (rate, 2, blockSize);
                             warmth->setDrive (50.0f);
                         },
                         [warmth] (juce::AudioBuffer<float>& b) { warmth->processBlock (b); } };
      } },
};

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
    for (const auto& kind : stages)
    {
        SCOPED_TRACE (kind.what);
        auto overflowed = kind.make();
        auto silent = kind.make();
        overflowed.prepare();
        silent.prepare();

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
