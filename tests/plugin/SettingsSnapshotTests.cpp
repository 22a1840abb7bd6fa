// The versioned settings snapshot that carries engine parameters to the audio
// thread: a new version exactly when an engine setting changed.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// `ASSERT_NE` in a void helper returns only from this helper on failure; the calling test goes on.
void setPlain (MorrowglassHallAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getParameterTree().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// gtest builds a new fixture for each test, so every test starts from an unpushed processor at
// version 0.
struct SnapshotFixture : testing::Test
{
    MorrowglassHallAudioProcessor processor;
    int version() const { return processor.getCurrentSettings().version; }
};
} // namespace

TEST_F (SnapshotFixture, FirstPushPublishesTheParametersScaledForTheEngine)
{
    EXPECT_EQ (version(), 0);
    // The first push always publishes, since version 0 is below the range the version runs in.
    processor.pushParamsIntoWrapper();

    const auto& s = processor.getCurrentSettings();
    EXPECT_EQ (s.version, 1);
    // The host-facing value of 60 % is the float nearest the normalised
    // default, 60.0000038; the snapshot scales exactly that in float.
    const auto rawRoom = processor.getParameterTree().getRawParameterValue ("roomSize")->load();
    // The room size is scaled by `* 0.008 + 0.2`, mapping 0..100 % onto 0.2..1.0, so 60 gives
    // 0.68.
    EXPECT_EQ (s.roomSize, rawRoom * 0.008f + 0.2f);
    EXPECT_FLOAT_EQ (s.roomSize, 0.68f);
    EXPECT_EQ (s.diffusion, 0.5f);
    EXPECT_EQ (s.width, 1.0f);
    EXPECT_EQ (s.modDepth, 0.25f);
    EXPECT_EQ (s.decay, 2.5f);
    EXPECT_EQ (s.dampingHiFreq, 8000.0f);
    EXPECT_EQ (s.dampingHiMult, 0.5f);
    EXPECT_EQ (s.dampingLoMult, 0.5f);
    EXPECT_EQ (s.modRate, 0.5f);
    EXPECT_EQ (s.wanderHz, 0.15f);
    EXPECT_EQ (s.earlySend, 1.0f);
    EXPECT_EQ (s.earlyLevel, 1.0f);
    // Nothing feeds these two; they keep their initial values.
    EXPECT_EQ (s.dryLevel, 0.0f);
    EXPECT_EQ (s.lateLevel, 1.0f);

    // The values match what was last pushed, so nothing is published and the version stays at 1.
    processor.pushParamsIntoWrapper();
    EXPECT_EQ (version(), 1) << "an unchanged push must not publish";
}

TEST_F (SnapshotFixture, RoomSizeChangePublishesItsScaledValue)
{
    processor.pushParamsIntoWrapper();
    // The new value, 61, scales to 61 × 0.008 + 0.2 = 0.688, and the change moves the version to
    // 2.
    setPlain (processor, "roomSize", 61.0f);
    processor.pushParamsIntoWrapper();

    EXPECT_EQ (version(), 2);
    EXPECT_FLOAT_EQ (processor.getCurrentSettings().roomSize, 0.688f);
}

TEST_F (SnapshotFixture, ParametersOutsideTheEngineNeverPublish)
{
    processor.pushParamsIntoWrapper();
    // None of these IDs feed the engine, so changing any of them must leave the snapshot at
    // version 1.
    const char* ids[] = { "mix", "inputGain", "outputGain", "eqHiCut", "inLoCut", "focusStrength",
                          "focusRecovery", "colorAir", "colorWarmth", "lateLvl", "bassBoost", "pageNum" };

    for (auto* id : ids)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        // This always moves the value: anything below 0.5 goes to 0.7 and anything else goes to
        // 0.3.
        p->setValueNotifyingHost (p->getValue() < 0.5f ? 0.7f : 0.3f);
        processor.pushParamsIntoWrapper();
        EXPECT_EQ (version(), 1) << id;
    }
}

TEST_F (SnapshotFixture, EachEngineParameterPublishesOnce)
{
    processor.pushParamsIntoWrapper();
    const char* ids[] = { "preDelay", "decay", "diffusion", "roomSize", "width", "dampingHiFreq", "dampingLoFreq",
                          "dampingHiMult", "dampingLoMult", "modRate", "modDepth", "wanderHz", "earlySend", "earlyLvl" };
    int expected = 1;

    for (auto* id : ids)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->getValue() < 0.5f ? 0.7f : 0.3f);
        // The second push with nothing changed must not publish, so each ID moves the version
        // forward by exactly one.
        processor.pushParamsIntoWrapper();
        processor.pushParamsIntoWrapper();
        EXPECT_EQ (version(), ++expected) << id;
    }
}

TEST (SettingsVersion, RunsFromOneTo99998AndWrapsToOne)
{
    struct Case { std::int32_t from, to; };
    // Both 0, the unpublished state, and 99999, above the range, go to 1, just as 99998 wraps to
    // 1.
    for (auto c : { Case { 0, 1 }, Case { 1, 2 }, Case { 99997, 99998 }, Case { 99998, 1 }, Case { 99999, 1 } })
        EXPECT_EQ (nextSettingsVersion (c.from), c.to) << c.from;
}

TEST (SettingsVersion, PublishComparesEveryBitIncludingTheVersion)
{
    ReverbSettings current, lastPushed;
    // Two default-built records are equal bit for bit.
    EXPECT_FALSE (publishIfChanged (current, lastPushed)) << "identical records publish nothing";

    current.width = -0.0f;
    lastPushed.width = 0.0f;
    EXPECT_TRUE (publishIfChanged (current, lastPushed)) << "-0.0 and +0.0 differ bitwise";
    EXPECT_EQ (current.version, 1);
    // After publishing, `lastPushed` carries the new version too, so the two records match again.
    EXPECT_EQ (lastPushed.version, 1);

    // A forced bump (as a preset choice does) publishes exactly once.
    current.version += 1;
    // A raised version is itself a difference; the publish then moves it from 2 to 3.
    EXPECT_TRUE (publishIfChanged (current, lastPushed));
    EXPECT_EQ (current.version, 3);
    EXPECT_FALSE (publishIfChanged (current, lastPushed));

    // After 99998 the next publication is 1 again, and still differs from what was applied.
    current.version = 99998;
    // The copy makes the two records equal, so the change to `decay` is the only difference left.
    lastPushed = current;
    current.decay = 3.0f;
    EXPECT_TRUE (publishIfChanged (current, lastPushed));
    // 99998 wraps to 1, and that still differs from the applied record, which holds 99998.
    EXPECT_EQ (current.version, 1);
}
