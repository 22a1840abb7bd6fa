// The parameter set as hosts, presets and saved projects depend on it.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Says which JUCE parameter class an entry is expected to be, as checked by kindOf.
enum class Kind { choice, floating, integer };

struct ExpectedParameter
{
    const char* id;
    const char* name;
    Kind kind;
    // start and end are the plain range and defaultValue is a plain value, not a normalised one.
    float start, end, defaultValue;
    const char* defaultText;   // as a host shows it
    bool automatable;
};

// Written out independently of the plug-in's own table: a change to an ID,
// name, range or default breaks saved projects and host automation. The
// internal parameters stay out of hosts' automation lists.
const ExpectedParameter expectedParameters[] = {
    { "verbAlgo", "Algorithm", Kind::choice, 0, 23, 2, "Concert Hall L", true },
    { "focusStrength", "Focus Strength", Kind::floating, 0, 100, 0, "0 %", true },
    { "focusRecovery", "Focus Recovery", Kind::floating, 10, 1200, 150, "150 ms", true },
    { "preDelay", "Pre-Delay", Kind::floating, 0, 250, 0, "0 ms", true },
    { "decay", "Decay", Kind::floating, 0.1f, 20, 2.5f, "2.50 s", true },
    { "diffusion", "Diffusion", Kind::floating, 0, 100, 50, "50 %", true },
    { "colorAir", "Air", Kind::floating, 0, 100, 0, "0 %", true },
    { "colorWarmth", "Warmth", Kind::floating, 0, 100, 0, "0 %", true },
    { "roomSize", "Space Size", Kind::floating, 0, 100, 60, "60 %", true },
    { "width", "Space Width", Kind::floating, 0, 100, 100, "100 %", true },
    { "dampingHiFreq", "Damp Hi Freq", Kind::floating, 1000, 20000, 8000, "8.0 kHz", true },
    { "dampingHiMult", "Damp Hi Mult", Kind::floating, 0.2f, 1, 0.5f, "0.50 x", true },
    { "dampingLoFreq", "Damp Lo Freq", Kind::floating, 20, 1000, 200, "200 Hz", true },
    { "dampingLoMult", "Damp Lo Mult", Kind::floating, 0.2f, 1, 0.5f, "0.50 x", true },
    { "modRate", "Mod Rate", Kind::floating, 0.02f, 10, 0.5f, "0.50 Hz", true },
    { "modDepth", "Mod Depth", Kind::floating, 0, 100, 25, "25 %", true },
    { "eqHiCut", "EQ Hi-Cut", Kind::floating, 1000, 20000, 12000, "12.0 kHz", true },
    { "eqLoCut", "EQ Lo-Cut", Kind::floating, 20, 1000, 100, "100 Hz", true },
    { "inputGain", "Input Gain", Kind::floating, -24, 24, 0, "0.0 dB", true },
    { "mix", "Mix", Kind::floating, 0, 100, 100, "100 %", true },
    { "outputGain", "Output Gain", Kind::floating, -24, 24, 0, "0.0 dB", true },
    { "inHiCut", "_i_0001", Kind::floating, 1000, 20000, 20000, "20.0 kHz", false },
    { "inLoCut", "_i_0002", Kind::floating, 20, 1000, 20, "20 Hz", false },
    { "wanderHz", "_i_0003", Kind::floating, 0, 5, 0.15f, "0.15 ms", false },
    { "earlySend", "_i_0004", Kind::floating, 0, 2, 1, "1.00 x", false },
    { "earlyLvl", "_i_0005", Kind::floating, 0, 2, 1, "1.00 x", false },
    { "lateLvl", "_i_0006", Kind::floating, 0, 2, 1, "1.00", false },
    { "lrDelay", "_i_0007", Kind::floating, 0, 10, 0, "0.00", false },
    { "crossApFc", "_i_0008", Kind::floating, 20, 800, 200, "200", false },
    { "crossApBW", "_i_0009", Kind::floating, 0.1f, 8, 4, "4.00", false },
    { "bassBoost", "_i_0010", Kind::floating, 0, 12, 0, "0.0", false },
    { "bassBW", "_i_0011", Kind::floating, 0.1f, 2, 0.7f, "0.70", false },
    { "decayBand0", "_i_0012", Kind::floating, 0, 1, 1, "1.00", false },
    { "decayBand1", "_i_0013", Kind::floating, 0, 1, 1, "1.00", false },
    { "decayBand2", "_i_0014", Kind::floating, 0, 1, 1, "1.00", false },
    { "decayBand3", "_i_0015", Kind::floating, 0, 1, 1, "1.00", false },
    { "algorithm", "_i_0016", Kind::integer, 0, 2, 0, "0", false },
    { "pageNum", "_i_0017", Kind::integer, 0, 1, 0, "0", false },
};

// Choice and int are checked first. Anything else must be an AudioParameterFloat. A mismatch is
// recorded as a failure, but Kind::floating is still returned so the caller's comparisons carry
// on.
Kind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return Kind::choice;
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        return Kind::integer;
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
    return Kind::floating;
}

// Looks the ID up in the parameter tree and throws on a miss, so a mistyped or removed ID fails
// the test with the ID in its message.
juce::RangedAudioParameter& parameter (MorrowglassHallAudioProcessor& processor, const char* id)
{
    auto* p = processor.getParameterTree().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *p;
}
} // namespace

// getParameters is the order hosts see, so row i of the table is compared with parameter i.
// Reordering, adding or removing a parameter fails here. The size assertion comes first so that
// indexing the table stays in range.
TEST (ParameterSet, EveryParameterInHostOrderWithItsIdNameKindRangeAndDefault)
{
    MorrowglassHallAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), expected.id);
        // A maximum length of 100 leaves every name untruncated.
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (kindOf (p), expected.kind);
        EXPECT_EQ (p->getNormalisableRange().start, expected.start);
        EXPECT_EQ (p->getNormalisableRange().end, expected.end);
        // The default is stored normalised, so it is converted back to a plain value. FLOAT_EQ
        // allows a few ulps of rounding from that round trip.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue);
        // Formats the default for display, with a length limit of 1024 so the text is never
        // shortened.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), expected.defaultText);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->isAutomatable(), expected.automatable);
        EXPECT_FALSE (p->isMetaParameter());
        // Every parameter carries version hint 1.
        EXPECT_EQ (p->getVersionHint(), 1);
    }
}

// decay at 0.5 gives 0.1 + 0.5 x 19.9 = 10.05, so its range is linear. Values of 1.7 and -0.3 must
// clamp to the range ends, 20 s and -24 dB. pageNum at 0.8 on its 0 to 1 range lands on 1.
TEST (ParameterSet, NormalisedHostValuesMapToPlainValuesAndClamp)
{
    MorrowglassHallAudioProcessor processor;
    struct Case { const char* id; float normalised; float plain; const char* text; };
    const Case cases[] = {
        { "decay", 0.5f, 10.05f, nullptr },
        { "modRate", 0.0f, 0.02f, nullptr },
        { "verbAlgo", 0.0f, 0.0f, "Concert Hall S" },
        { "verbAlgo", 1.0f, 23.0f, "Palace L" },
        { "decay", 1.7f, 20.0f, nullptr },   // hosts may send values outside 0…1
        { "inputGain", -0.3f, -24.0f, nullptr },
        { "pageNum", 0.8f, 1.0f, "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " at " + std::to_string (c.normalised));
        auto& p = parameter (processor, c.id);
        p.setValueNotifyingHost (c.normalised);
        // Reads the plain value from the tree's atomic, the value the processor itself sees,
        // within 1e-5.
        EXPECT_NEAR (processor.getParameterTree().getRawParameterValue (c.id)->load(), c.plain, 1e-5f);
        if (c.text != nullptr)
            EXPECT_EQ (p.getCurrentValueAsText(), c.text);
    }
}

// A known hall name maps to its index's normalised value, here 19. Text matching no hall gives 0,
// which is the first hall, rather than failing.
TEST (ParameterSet, ChoiceTextThatMatchesNoHallSelectsTheFirst)
{
    MorrowglassHallAudioProcessor processor;
    auto& algo = parameter (processor, "verbAlgo");
    EXPECT_EQ (algo.getValueForText ("Cathedral M"), algo.convertTo0to1 (19.0f));
    EXPECT_EQ (algo.getValueForText ("No Such Hall"), 0.0f);
}
