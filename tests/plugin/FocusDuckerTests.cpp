// The focus ducker: the wet signal gives way while the dry key is loud.
#include "FocusDucker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Fixes the float value of 1 − 0.995 written out in the last test, so its hand-run glide uses the
// same constant bit for bit.
static_assert (1.0f - 0.995f == 0.004999995f, "the glide's second factor is 1 - 0.995 in float");

// A buffer whose every sample on every channel equals value.
juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);

    return buffer;
}

class FocusDuckerTest : public ::testing::Test
{
protected:
    // Each test starts with a ducker prepared for 48 kHz stereo.
    void SetUp() override { ducker.prepare (48000.0, 2); }

    /** Runs `seconds` of a constant key against a wet signal of ones and
        returns the last wet sample of channel 0. */
    float run (float keyLevel, double seconds)
    {
        // For example, 1.0 second gives 48000 samples. Because wet is all ones, the returned
        // sample is the gain at the block's end.
        const auto samples = (int) (seconds * 48000.0);
        auto key = constant (2, samples, keyLevel);
        auto wet = constant (2, samples, 1.0f);
        ducker.processBlock (wet, key);
        return wet.getSample (0, samples - 1);
    }

    FocusDucker ducker;
};
} // namespace

TEST_F (FocusDuckerTest, PrepareSetsFollowersAndUnityGain)
{
    ASSERT_EQ (ducker.getFollowers().size(), 2u);

    for (const auto& f : ducker.getFollowers())
    {
        // An attack factor of exp(−1/48) is a 1 ms time constant at 48 kHz, and a release factor
        // of exp(−1/7200) is 150 ms.
        EXPECT_EQ (f.sampleRate, 48000.0f);
        EXPECT_EQ (f.attackFactor, std::exp (-1.0f / 48.0f));
        EXPECT_EQ (f.releaseFactor, std::exp (-1.0f / 7200.0f));
        EXPECT_EQ (f.envelope, 0.0f);
    }

    EXPECT_EQ (ducker.getGain(), 1.0f);

    FocusDucker none;
    // Even with zero channels, prepare leaves one follower.
    none.prepare (44100.0, 0);
    EXPECT_EQ (none.getFollowers().size(), 1u);
}

TEST_F (FocusDuckerTest, ThresholdAndReleaseFloor)
{
    struct Case { float strength; float thresholdDb; };
    for (const auto c : { Case { 0.0f, 0.0f }, Case { 50.0f, -30.0f }, Case { 100.0f, -60.0f } })
    {
        // The threshold falls 0.6 dB per percent of strength: 0 gives 0 dB, 50 gives −30 dB and
        // 100 gives −60 dB.
        ducker.setParameters (c.strength, 200.0f);
        EXPECT_EQ (ducker.getThresholdDb(), c.thresholdDb);
        EXPECT_EQ (ducker.getThreshold(), juce::Decibels::decibelsToGain (c.thresholdDb));
    }

    struct Release { float ms; float seconds; };
    // Release times below 5 ms are floored to 5 ms (0 and 5 both give 0.005 s); the attack stays
    // at 1 ms whatever the release.
    for (const auto r : { Release { 0.0f, 0.005f }, Release { 5.0f, 0.005f }, Release { 300.0f, 0.3f } })
    {
        ducker.setParameters (50.0f, r.ms);
        EXPECT_EQ (ducker.getFollowers()[0].releaseFactor, std::exp (-1.0f / (48000.0f * r.seconds))) << r.ms;
        EXPECT_EQ (ducker.getFollowers()[1].attackFactor, std::exp (-1.0f / (48000.0f * 0.001f)));
    }
}

TEST_F (FocusDuckerTest, ConstantKeyAtMinus20dBWithStrength50SettlesAt0546)
{
    ducker.setParameters (50.0f, 150.0f);
    const auto settled = run (0.1f, 1.0);

    EXPECT_NEAR (ducker.getFollowers()[0].envelope, 0.1f, 1e-6f);
    EXPECT_NEAR (ducker.getGain(), 0.546f, 5e-4f);
    EXPECT_NEAR (ducker.getGain(), std::pow (10.0f, -5.25f / 20.0f), 1e-4f);
    // Exact equality holds because each wet sample is 1 times the gain.
    EXPECT_EQ (settled, ducker.getGain()) << "the wet signal is scaled by the gain";
}

TEST_F (FocusDuckerTest, RecoversOnceTheKeyFallsSilent)
{
    // With a 50 ms release, 50 ms of silence already lifts the gain above 0.6, and another 0.5 s
    // brings it to within 1e-5 of unity.
    ducker.setParameters (50.0f, 50.0f);
    run (0.1f, 0.5);
    ASSERT_LT (ducker.getGain(), 0.6f);

    run (0.0f, 0.05);
    const auto partway = ducker.getGain();
    EXPECT_GT (partway, 0.6f);

    run (0.0f, 0.5);
    EXPECT_NEAR (ducker.getGain(), 1.0f, 1e-5f);
}

TEST_F (FocusDuckerTest, StrengthZeroOnlyDucksAboveFullScale)
{
    // Strength 0 puts the threshold at 0 dB, which is full scale 1.0. A key of 0.99 stays under
    // it, while 2.0 is about 6 dB over, which gives 2.25 dB of reduction and a gain near 0.77.
    ducker.setParameters (0.0f, 150.0f);
    run (0.99f, 0.5);
    EXPECT_EQ (ducker.getGain(), 1.0f);

    run (2.0f, 0.5);
    EXPECT_LT (ducker.getGain(), 0.9f);
}

TEST (FocusDucker, KneePieces)
{
    struct Case { float over; float reductionDb; };
    // Below 6 dB over, the reduction is over² / 32; from 6 dB it is 0.75 × (over − 3). The pieces
    // give 1.125 and 2.25 dB on either side of 6, so both sides are pinned.
    const Case cases[] = {
        { 0.0f,                           0.0f },
        { 4.0f,                           0.5f },     // 16 / 32
        { std::nextafter (6.0f, 0.0f),    1.125f },   // just below the joint
        { 6.0f,                           2.25f },    // 0.75 x (6 - 3)
        { 10.0f,                          5.25f },
        { 40.0f,                          27.75f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (0.75f * FocusDucker::kneeDb (c.over), c.reductionDb, 1e-5f) << c.over;
}

TEST (FocusDucker, TargetGainFromThePeak)
{
    FocusDucker ducker;
    ducker.prepare (44100.0, 2);
    // 10 dB over gives −5.25 dB. A peak of 76 dB is 136 dB over, so 0.75 × 133 = 99.75 dB of
    // reduction. At 80 dB, 0.75 × 137 = 102.75 dB, which is past 100 dB, so the gain becomes
    // exactly 0.
    ducker.setParameters (100.0f, 150.0f);   // threshold -60 dB

    struct Case { const char* what; float peak; float target; };
    const Case cases[] = {
        { "silent",                        0.0f,                                      1.0f },
        { "at the threshold",              ducker.getThreshold(),                     1.0f },
        { "10 dB over",                    juce::Decibels::decibelsToGain (-50.0f),   juce::Decibels::decibelsToGain (-5.25f) },
        { "reduction just under 100 dB",   juce::Decibels::decibelsToGain (76.0f),    juce::Decibels::decibelsToGain (-99.75f) },
        { "reduction of 100 dB and more",  juce::Decibels::decibelsToGain (80.0f),    0.0f },
        { "far beyond",                    1.0e6f,                                    0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ducker.targetGain (c.peak), c.target, std::max (1e-9f, c.target * 1e-4f)) << c.what;

    EXPECT_EQ (ducker.targetGain (1.0e6f), 0.0f);
}

TEST (FocusDucker, WithoutChannelsTheGlideStillRunsTowardsUnity)
{
    FocusDucker ducker;
    ducker.prepare (48000.0, 2);
    ducker.setParameters (50.0f, 150.0f);

    auto key = constant (2, 4800, 0.1f);
    auto wet = constant (2, 4800, 1.0f);
    ducker.processBlock (wet, key);

    auto gain = ducker.getGain();
    ASSERT_LT (gain, 0.6f);

    juce::AudioBuffer<float> noWet (0, 100), noKey (0, 100);
    // With zero channels, 100 samples must still advance the glide 100 times. Each step is g =
    // 0.995 g + 0.004999995, and the result must match bit for bit, so the float operations must
    // run in the same order.
    ducker.processBlock (noWet, noKey);

    for (int i = 0; i < 100; ++i)
        gain = 0.995f * gain + 0.004999995f;

    EXPECT_EQ (ducker.getGain(), gain);
}
