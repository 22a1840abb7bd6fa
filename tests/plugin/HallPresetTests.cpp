// Choosing a hall writes its voicing into the parameters the user then edits.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// What each hall sets, in parameter units (multipliers already clamped to the
// parameters' end of 1): room, decay, diffusion, pre-delay, hiMult, loMult,
// hiFreq, loFreq, inHiCut, inLoCut, eqHiCut, eqLoCut, earlySend, earlyLvl,
// modRate, modDepth, wander.
struct HallValues
{
    const char* name;
    // The fields follow the order of the table rows; the multipliers are given in parameter units,
    // clamped to 1.
    float room, decay, diffusion, preDelay, hiMult, loMult, hiFreq, loFreq;
    float inHiCut, inLoCut, eqHiCut, eqLoCut, earlySend, earlyLvl, modRate, modDepth, wander;
};

// Row i is the hall at choice index i of verbAlgo, 24 rows in all. The S, M and L rows of a hall
// differ mostly in room, decay and the damping frequencies.
const HallValues halls[] = {
    { "Concert Hall S", 60, 1.8f, 75, 5, 1, 0.9f, 3000, 160, 5000, 20, 18000, 40, 1, 1, 0.55f, 30, 0.15f },
    { "Concert Hall M", 75, 2.6f, 75, 5, 1, 0.9f, 3000, 160, 5000, 20, 18000, 40, 1, 1, 0.55f, 30, 0.15f },
    { "Concert Hall L", 90, 4, 75, 5, 1, 0.85f, 3000, 160, 5000, 20, 18000, 40, 1, 1, 0.55f, 30, 0.15f },
    { "Bright Hall S", 55, 1.6f, 82, 8, 1, 0.95f, 8000, 300, 16000, 120, 14000, 120, 1, 1, 0.7f, 40, 0.2f },
    { "Bright Hall M", 70, 2.2f, 82, 8, 1, 0.95f, 8000, 280, 16000, 120, 14000, 120, 1, 1, 0.7f, 40, 0.2f },
    { "Bright Hall L", 82, 2.9f, 82, 8, 1, 0.95f, 8000, 260, 16000, 120, 14000, 120, 1, 1, 0.7f, 40, 0.2f },
    { "Dirty Hall S", 55, 2, 60, 12, 0.8f, 1, 3000, 180, 8000, 150, 6500, 150, 1, 0.9f, 0.65f, 25, 0.12f },
    { "Dirty Hall M", 70, 2.6f, 60, 12, 0.8f, 1, 2800, 160, 8000, 150, 6500, 150, 1, 0.9f, 0.65f, 25, 0.12f },
    { "Dirty Hall L", 85, 3.4f, 60, 12, 0.8f, 1, 2500, 140, 8000, 150, 6500, 150, 1, 0.9f, 0.65f, 25, 0.12f },
    { "Chaotic Hall S", 60, 2.3f, 92, 30, 1, 0.85f, 6000, 220, 20000, 20, 18000, 40, 0.8f, 1, 1, 60, 0.4f },
    { "Chaotic Hall M", 75, 3.1f, 92, 30, 1, 0.85f, 6000, 220, 20000, 20, 18000, 40, 0.8f, 1, 1, 60, 0.4f },
    { "Chaotic Hall L", 90, 3.9f, 92, 30, 1, 0.85f, 6000, 220, 20000, 20, 18000, 40, 0.8f, 1, 1, 60, 0.4f },
    { "Vocal Hall S", 40, 1.3f, 72, 20, 1, 0.8f, 6500, 250, 12000, 20, 12000, 40, 0.9f, 1, 0.35f, 18, 0.08f },
    { "Vocal Hall M", 55, 1.7f, 72, 20, 1, 0.8f, 6500, 250, 12000, 20, 12000, 40, 0.9f, 1, 0.35f, 18, 0.08f },
    { "Vocal Hall L", 70, 2.2f, 72, 20, 1, 0.8f, 6500, 250, 12000, 20, 12000, 40, 0.9f, 1, 0.35f, 18, 0.08f },
    { "Synth Hall S", 48, 1.9f, 100, 15, 1, 0.95f, 7000, 250, 14000, 20, 15000, 40, 0.6f, 1, 0.5f, 85, 0.25f },
    { "Synth Hall M", 63, 2.5f, 100, 15, 1, 0.95f, 7000, 250, 14000, 20, 15000, 40, 0.6f, 1, 0.5f, 85, 0.25f },
    { "Synth Hall L", 78, 3.2f, 100, 15, 1, 0.95f, 7000, 250, 14000, 20, 15000, 40, 0.6f, 1, 0.5f, 85, 0.25f },
    { "Cathedral S", 78, 3.8f, 95, 12, 1, 0.9f, 3000, 120, 8000, 20, 8000, 40, 1, 0.8f, 0.5f, 32, 0.12f },
    { "Cathedral M", 88, 5.2f, 95, 12, 1, 0.9f, 3000, 120, 8000, 20, 8000, 40, 1, 0.8f, 0.5f, 32, 0.12f },
    { "Cathedral L", 100, 6.8f, 95, 12, 1, 0.9f, 3000, 120, 8000, 20, 8000, 40, 1, 0.8f, 0.5f, 32, 0.12f },
    { "Palace S", 70, 2.5f, 87, 10, 1, 0.88f, 4500, 200, 20000, 20, 18000, 40, 1, 0.9f, 0.5f, 30, 0.1f },
    { "Palace M", 82, 3.4f, 87, 10, 1, 0.88f, 4500, 200, 20000, 20, 18000, 40, 1, 0.9f, 0.5f, 30, 0.1f },
    { "Palace L", 92, 4.4f, 87, 10, 1, 0.88f, 4500, 200, 20000, 20, 18000, 40, 1, 0.9f, 0.5f, 30, 0.1f },
};

void selectHall (MorrowglassHallAudioProcessor& processor, int index)
{
    // Converting the index to 0..1 and notifying the host makes the processor react as it would to
    // a change from the host.
    parameter (processor, "verbAlgo").setValueNotifyingHost (parameter (processor, "verbAlgo").convertTo0to1 ((float) index));
}

// Parameters a hall never touches, moved away from their defaults.
const std::pair<const char*, float> untouched[] = { { "mix", 40 },         { "inputGain", 3 },    { "outputGain", -2 },
                                                    { "focusStrength", 20 }, { "focusRecovery", 300 }, { "colorAir", 10 },
                                                    { "colorWarmth", 5 },  { "lateLvl", 0.3f },   { "bassBoost", 5 },
                                                    { "decayBand2", 0.4f }, { "lrDelay", 2 },     { "pageNum", 1 } };
} // namespace

TEST (HallPresets, EveryHallWritesItsVoicingAndNothingElse)
{
    // One fresh processor per hall, so no hall's values leak into the next.
    for (int index = 0; index < 24; ++index)
    {
        const auto& hall = halls[index];
        SCOPED_TRACE (hall.name);
        MorrowglassHallAudioProcessor processor;
        for (auto [id, value] : untouched)
            setPlain (processor, id, value);

        // A hall applies only on a change, so another hall is chosen first. Index 2 is the
        // default, Concert Hall L, so for that case 5 is chosen first instead.
        selectHall (processor, index == 2 ? 5 : 2); // a change is what applies a hall
        selectHall (processor, index);

        EXPECT_EQ (parameter (processor, "verbAlgo").getCurrentValueAsText(), hall.name);
        // Width is expected at 100 for every hall; the other values come from the hall's row.
        const std::pair<const char*, float> expected[] = {
            { "roomSize", hall.room },       { "decay", hall.decay },       { "diffusion", hall.diffusion },
            { "preDelay", hall.preDelay },   { "width", 100 },              { "dampingHiMult", hall.hiMult },
            { "dampingLoMult", hall.loMult }, { "dampingHiFreq", hall.hiFreq }, { "dampingLoFreq", hall.loFreq },
            { "inHiCut", hall.inHiCut },     { "inLoCut", hall.inLoCut },   { "eqHiCut", hall.eqHiCut },
            { "eqLoCut", hall.eqLoCut },     { "earlySend", hall.earlySend }, { "earlyLvl", hall.earlyLvl },
            { "modRate", hall.modRate },     { "modDepth", hall.modDepth }, { "wanderHz", hall.wander },
        };
        for (auto [id, value] : expected)
            EXPECT_NEAR (plain (processor, id), value, 1e-3f * std::max (1.0f, value)) << id;

        for (auto [id, value] : untouched)
            EXPECT_NEAR (plain (processor, id), value, 1e-3f) << id;
    }
}

// Decay 2.5 is not Concert Hall L's 4, so constructing the processor does not apply its default
// hall.
TEST (HallPresets, AFreshInstanceKeepsItsOwnDefaults)
{
    MorrowglassHallAudioProcessor processor;
    EXPECT_EQ (parameter (processor, "verbAlgo").getCurrentValueAsText(), "Concert Hall L");
    EXPECT_EQ (plain (processor, "decay"), 2.5f);
    EXPECT_EQ (plain (processor, "roomSize"), parameter (processor, "roomSize").convertFrom0to1 (0.6f));
}

TEST (HallPresets, ReselectingTheCurrentHallKeepsEdits)
{
    MorrowglassHallAudioProcessor processor;
    selectHall (processor, 7);
    setPlain (processor, "decay", 7.0f);
    // Choosing the same hall again is not a change, so the edited decay of 7 stays. Leaving for
    // hall 8 and coming back restores Dirty Hall M's 2.6.
    selectHall (processor, 7);
    EXPECT_EQ (plain (processor, "decay"), 7.0f);

    selectHall (processor, 8);
    selectHall (processor, 7);
    EXPECT_NEAR (plain (processor, "decay"), 2.6f, 1e-4f);
}

TEST (HallPresets, IndicesOutsideTheTableAreIgnored)
{
    MorrowglassHallAudioProcessor processor;
    setPlain (processor, "decay", 7.0f);
    // Calling parameterChanged directly bypasses the parameter's range. Indices −1, 24 and 1000
    // fall outside rows 0–23 and leave the decay at 7.
    for (float value : { -1.0f, 24.0f, 1000.0f })
        processor.parameterChanged ("verbAlgo", value);
    EXPECT_EQ (plain (processor, "decay"), 7.0f);
}

TEST (HallPresets, AChoiceAlwaysPublishesANewSnapshot)
{
    MorrowglassHallAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    selectHall (processor, 4);
    // Pushing once after the choice settles hall 4's values into the settings, so the version read
    // next is a stable baseline.
    processor.pushParamsIntoWrapper();
    const auto before = processor.getCurrentSettings().version;

    // The hall's values are already in place: only the forced bump publishes.
    processor.parameterChanged ("verbAlgo", 4.0f);
    processor.pushParamsIntoWrapper();
    EXPECT_NE (processor.getCurrentSettings().version, before);
    const auto after = processor.getCurrentSettings().version;

    // A further push with nothing new keeps the version, so the forced bump publishes once only.
    processor.pushParamsIntoWrapper();
    EXPECT_EQ (processor.getCurrentSettings().version, after) << "exactly one publication";
}
