// What a DAW shows of the hosted bundle's parameters and what it offers for
// automation: value texts through the bundle's edit controller, typed text read
// back the same way, the hall selector as a list of names, and which
// parameters are automatable.
#include "../support/ParameterTextCases.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "host/StateFiles.h"
#include "host/Vst3Details.h"

#include "Parameters.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <algorithm>
#include <cmath>

namespace
{
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

const mgl::ParameterSpec& specOf (const juce::String& id)
{
    const auto index = mgl::parameterIndex (id.toStdString());
    if (index < 0)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return mgl::parameterTable[(size_t) index];
}

// A host knows only normalised values; these map them as the parameter
// ranges say (linear from start to end).
float normalisedFor (const juce::String& id, float plain)
{
    const auto& spec = specOf (id);
    return juce::jlimit (0.0f, 1.0f, (plain - spec.start) / (spec.end - spec.start));
}

float plainFor (const juce::String& id, float normalised)
{
    const auto& spec = specOf (id);
    return spec.start + normalised * (spec.end - spec.start);
}

struct HostedDisplay : testing::Test
{
    static void SetUpTestSuite()
    {
        loaded = new morrowglass::LoadedPlugin (morrowglass::loadPlugin (bundle()));
        ASSERT_TRUE (*loaded) << loaded->error;
    }

    static void TearDownTestSuite()
    {
        delete loaded;
        loaded = nullptr;
    }

    static juce::AudioProcessorParameter& hosted (const juce::String& id)
    {
        const auto index = morrowglass::findParameterIndex (*loaded->instance, id);
        if (index < 0)
            throw std::runtime_error ("no hosted parameter " + id.toStdString());
        return *loaded->instance->getParameters()[index];
    }

    static morrowglass::LoadedPlugin* loaded;
};

morrowglass::LoadedPlugin* HostedDisplay::loaded = nullptr;
} // namespace

TEST_F (HostedDisplay, ValuesShowWithTheirUnitAsInTheEditor)
{
    for (const auto& c : parametertext::shownValues)
        EXPECT_EQ (hosted (c.id).getText (normalisedFor (c.id, c.value), 1024), c.text) << c.id << " at " << c.value;
}

TEST_F (HostedDisplay, TypedTextReadsAsInTheEditor)
{
    for (const auto& c : parametertext::typedTexts)
    {
        const auto value = plainFor (c.id, hosted (c.id).getValueForText (c.text));
        EXPECT_NEAR (value, c.value, 1e-4f * std::max (1.0f, std::abs (c.value))) << c.id << " typed \"" << c.text << "\"";
    }
}

TEST_F (HostedDisplay, ShownTextReadsBackToTheValueItShows)
{
    for (const auto& spec : mgl::parameterTable)
    {
        if (spec.kind != mgl::ParameterKind::floating)
            continue;

        const juce::String id (spec.id.data(), spec.id.size());
        auto& p = hosted (id);

        for (const auto value : { spec.start, spec.defaultValue, spec.end })
        {
            const auto shown = p.getText (normalisedFor (id, value), 1024);
            const auto readBack = plainFor (id, p.getValueForText (shown));
            const auto tolerance = parametertext::displayedStep (shown) / 2.0 + 1e-5 * std::abs (value);
            EXPECT_LE (std::abs (readBack - value), tolerance) << id << " at " << value << " shows \"" << shown << "\"";
        }
    }
}

// Hosts that honour the list flag offer the 24 halls by name in a menu.
TEST_F (HostedDisplay, OnlyTheHallSelectorIsAList)
{
    juce::String error;
    const auto records = morrowglass::readControllerParameters (bundle(), *loaded->instance, error);
    ASSERT_EQ (records.size(), mgl::parameterTable.size() + 1) << error.toStdString();

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto isList = (records[i].flags & Steinberg::Vst::ParameterInfo::kIsList) != 0;
        const auto isHallSelector = i == (size_t) mgl::parameterIndex ("verbAlgo");
        EXPECT_EQ (isList, isHallSelector) << records[i].title;

        if (isHallSelector)
        {
            EXPECT_EQ (records[i].title, "Algorithm");
            EXPECT_EQ (records[i].stepCount, 23) << "24 names";
        }
    }
}

// The internal parameters keep their place, names and values (saved projects
// and the halls use them), but hosts no longer offer them for automation.
TEST_F (HostedDisplay, OnlyTheNamedParametersAreAutomatable)
{
    const auto& params = loaded->instance->getParameters();
    ASSERT_EQ (params.size(), (int) mgl::parameterTable.size() + 1);

    for (int i = 0; i < (int) mgl::parameterTable.size(); ++i)
    {
        const auto& spec = mgl::parameterTable[(size_t) i];
        const auto internal = juce::String (spec.name.data(), spec.name.size()).startsWith ("_i_");
        EXPECT_EQ (params[i]->isAutomatable(), ! internal) << spec.id;
        EXPECT_EQ (internal, i >= 21) << spec.id << ": the 21 named parameters come first";
    }

    EXPECT_TRUE (params.getLast()->isAutomatable()) << "the framework's bypass";
}

TEST_F (HostedDisplay, AHallStillSetsTheInternalParameters)
{
    auto& instance = *loaded->instance;
    instance.prepareToPlay (48000.0, 256);

    // "Bright Hall M": input cuts at 16 kHz and 120 Hz (the defaults are 20 kHz
    // and 20 Hz), wander 0.2 ms (default 0.15 ms).
    hosted ("verbAlgo").setValueNotifyingHost (normalisedFor ("verbAlgo", 4.0f));
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);

    juce::MemoryBlock state;
    ASSERT_TRUE (morrowglass::readPluginState (instance, state).wasOk());

    struct Expected { const char* id; float value; };
    for (auto e : { Expected { "inHiCut", 16000.0f }, Expected { "inLoCut", 120.0f }, Expected { "wanderHz", 0.2f } })
    {
        const auto stored = morrowglass::parameterValueInState (state, e.id);
        ASSERT_TRUE (stored.has_value()) << e.id;
        EXPECT_NEAR (*stored, e.value, 1e-3f * e.value) << e.id;
    }

    instance.releaseResources();
}
