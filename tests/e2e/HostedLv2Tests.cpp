// The built LV2 bundle as an LV2 host sees it, loaded through the framework's
// LV2 hosting (lilv): its parameters beside the VST3's, the hall names a host
// shows, the state extension, and which bundle a path loads.
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "host/Render.h"
#include "host/StateFiles.h"

#include "Parameters.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace
{
juce::File lv2Bundle() { return juce::File (MORROWGLASS_TEST_LV2_BUNDLE); }
juce::File vst3Bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

juce::String toJuceString (std::string_view text) { return juce::String (text.data(), text.size()); }

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, std::string_view id)
{
    const auto index = morrowglass::findParameterIndex (instance, toJuceString (id));
    EXPECT_GE (index, 0) << id;
    return *instance.getParameters()[juce::jmax (0, index)];
}

float plain (std::string_view id, float normalised)
{
    const auto& spec = mgl::parameterTable[(size_t) mgl::parameterIndex (id)];
    return spec.start + normalised * (spec.end - spec.start);
}

morrowglass::LoadedPlugin preparedLv2()
{
    auto loaded = morrowglass::loadPlugin (lv2Bundle());
    if (loaded)
        loaded.instance->prepareToPlay (48000.0, 512);
    return loaded;
}

// Settings a user would make, beyond the hall's own values.
morrowglass::RenderSettings someSettings()
{
    morrowglass::RenderSettings settings;
    settings.hall = 13;
    for (const auto& [id, value] : { std::pair { "decay", 7.25f }, { "mix", 42.0f }, { "colorAir", 30.0f }, { "pageNum", 1.0f } })
        settings.values.push_back ({ mgl::parameterIndex (id), value });
    return settings;
}

// A scratch folder that disappears with the test.
struct Scratch
{
    Scratch() { directory.createDirectory(); }
    ~Scratch() { directory.deleteRecursively(); }
    juce::File directory = juce::File::createTempFile ("morrowglass-lv2");
};
} // namespace

// An LV2 host is offered the parameters a user sets, as control ports; the
// internal ones live in the plug-in's state only.
TEST (HostedLv2, ShowsOurParametersWithTheNamesAndDefaultsOfTheVst3)
{
    auto lv2 = morrowglass::loadPlugin (lv2Bundle());
    auto vst3 = morrowglass::loadPlugin (vst3Bundle());
    ASSERT_TRUE (lv2) << lv2.error;
    ASSERT_TRUE (vst3) << vst3.error;

    for (const auto& spec : mgl::parameterTable)
    {
        SCOPED_TRACE (toJuceString (spec.id));

        if (! spec.automatable)
        {
            EXPECT_LT (morrowglass::findParameterIndex (*lv2.instance, toJuceString (spec.id)), 0);
            continue;
        }

        auto& fromLv2 = parameter (*lv2.instance, spec.id);
        auto& fromVst3 = parameter (*vst3.instance, spec.id);

        EXPECT_EQ (fromLv2.getName (100), toJuceString (spec.name));
        EXPECT_EQ (fromLv2.getName (100), fromVst3.getName (100));
        EXPECT_NEAR (plain (spec.id, fromLv2.getDefaultValue()), spec.defaultValue, 1e-5f * (spec.end - spec.start));
        EXPECT_NEAR (plain (spec.id, fromLv2.getDefaultValue()), plain (spec.id, fromVst3.getDefaultValue()),
                     1e-5f * (spec.end - spec.start));
    }
}

TEST (HostedLv2, InfoGivesTheIdentityOfTheVst3AndOurParameterIds)
{
    auto lv2 = morrowglass::loadPlugin (lv2Bundle());
    ASSERT_TRUE (lv2) << lv2.error;
    const auto info = morrowglass::gatherInfo (lv2Bundle(), *lv2.instance, lv2.description);

    EXPECT_EQ (info.format, "LV2");
    EXPECT_EQ (info.name, "Morrowglass Hall Reverb");
    EXPECT_EQ (info.vendor, "Brackenvale");
    EXPECT_EQ (info.version, "1.6.0");
    EXPECT_EQ (info.lv2.uri, MORROWGLASS_LV2_URI);
    EXPECT_EQ (info.lv2.audioInputs, 2);
    EXPECT_EQ (info.lv2.audioOutputs, 2);

    // LV2 ports are fixed: the one layout is stereo in and out.
    EXPECT_TRUE (info.layouts.at (0).accepted) << info.layouts.at (0).description;
    EXPECT_FALSE (info.layouts.at (1).accepted) << info.layouts.at (1).description;

    // Each of the IDs a user sets once; the host adds its bypass switch (the
    // "enabled" port).
    std::map<juce::String, int> count;
    for (const auto& p : info.parameters)
        ++count[p.id];
    size_t automatable = 0;
    for (const auto& spec : mgl::parameterTable)
    {
        EXPECT_EQ (count[toJuceString (spec.id)], spec.automatable ? 1 : 0) << spec.id;
        automatable += spec.automatable ? 1 : 0;
    }
    EXPECT_EQ (info.parameters.size(), automatable + 1);

    const auto text = morrowglass::formatInfo (info);
    EXPECT_TRUE (text.contains ("URI:      " MORROWGLASS_LV2_URI)) << text;
}

// A host shows and chooses halls through the scale points of the hall
// parameter; each index must read as its own hall and each name choose it.
TEST (HostedLv2, HallSelectorShowsAndChoosesEachHallByName)
{
    auto lv2 = morrowglass::loadPlugin (lv2Bundle());
    ASSERT_TRUE (lv2) << lv2.error;
    auto& algo = parameter (*lv2.instance, "verbAlgo");
    const auto last = (float) (mgl::hallNames.size() - 1);

    EXPECT_EQ (algo.getNumSteps(), (int) mgl::hallNames.size());
    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
    {
        const auto name = toJuceString (mgl::hallNames[i]);
        EXPECT_EQ (algo.getText ((float) i / last, 100), name);
        EXPECT_FLOAT_EQ (algo.getValueForText (name) * last, (float) i) << name;
    }
}

// Choosing a hall writes the hall's values into other parameters; an LV2
// host must see them change. What the plug-in holds is what it saves.
TEST (HostedLv2, AHallChosenByTheHostShowsItsValuesToTheHost)
{
    auto lv2 = preparedLv2();
    ASSERT_TRUE (lv2) << lv2.error;
    auto& instance = *lv2.instance;

    parameter (instance, "verbAlgo").setValueNotifyingHost (13.0f / (float) (mgl::hallNames.size() - 1));
    morrowglass::deliverQueuedChanges (instance);

    juce::MemoryBlock state;
    ASSERT_TRUE (morrowglass::readPluginState (instance, state).wasOk());

    for (const auto id : { "decay", "roomSize", "preDelay", "modRate", "dampingHiFreq", "eqLoCut" })
    {
        const auto& spec = mgl::parameterTable[(size_t) mgl::parameterIndex (id)];
        auto& shown = parameter (instance, id);
        const auto held = morrowglass::parameterValueInState (state, id);
        ASSERT_TRUE (held.has_value()) << id;

        EXPECT_NE (*held, spec.defaultValue) << id << ": the hall sets another value";
        EXPECT_NEAR (plain (id, shown.getValue()), *held, 1e-5f * (spec.end - spec.start)) << id;
    }
}

// The LV2 state extension carries the same block as the VST3 component state:
// what one instance saves, a fresh one restores, and the VST3 given the same
// settings saves the same bytes.
TEST (HostedLv2, StateSavesAndRestoresTheSameBlockAsTheVst3)
{
    const auto settings = someSettings();

    auto saved = preparedLv2();
    ASSERT_TRUE (saved) << saved.error;
    ASSERT_TRUE (morrowglass::applySettings (*saved.instance, settings).wasOk());
    juce::MemoryBlock lv2Block;
    ASSERT_TRUE (morrowglass::readPluginState (*saved.instance, lv2Block).wasOk());

    auto vst3 = morrowglass::loadPlugin (vst3Bundle());
    ASSERT_TRUE (vst3) << vst3.error;
    ASSERT_TRUE (morrowglass::applySettings (*vst3.instance, settings).wasOk());
    juce::MemoryBlock vst3Block;
    ASSERT_TRUE (morrowglass::readPluginState (*vst3.instance, vst3Block).wasOk());
    EXPECT_EQ (lv2Block, vst3Block);

    auto restored = preparedLv2();
    ASSERT_TRUE (restored) << restored.error;
    ASSERT_TRUE (morrowglass::writePluginState (*restored.instance, lv2Block).wasOk());
    juce::MemoryBlock restoredBlock;
    ASSERT_TRUE (morrowglass::readPluginState (*restored.instance, restoredBlock).wasOk());
    EXPECT_EQ (restoredBlock, lv2Block);

    // The host hears of the restored values when the plug-in next runs (the
    // internal pageNum is in the block compared above).
    morrowglass::deliverQueuedChanges (*restored.instance);
    for (const auto id : { "verbAlgo", "decay", "mix", "colorAir", "roomSize" })
        EXPECT_FLOAT_EQ (parameter (*restored.instance, id).getValue(), parameter (*saved.instance, id).getValue()) << id;
}

// A state Ardour 7 saved with version 1.6.0 of the bundle, when the
// parameters were properties and the bundle had its product name (hall
// "Vocal Hall M", then decay 5 s and mix 40 %), loads in full: the block it
// holds is the plug-in's state, and the host's controls show its values.
TEST (HostedLv2, LoadsAStateSavedBeforeTheParametersBecameControlPorts)
{
    const auto saved = juce::File (MORROWGLASS_TEST_DATA).getChildFile ("ardour-7-lv2-state-1.6.0.ttl").loadFileAsString();

    // The block inside, as the wrapper encodes it (the framework's base64).
    const auto encoded = saved.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (encoded));

    // Ardour saves the state as a file whose own location is its subject;
    // given as text, the state needs a subject of its own.
    const auto stateText = saved.replace ("<>", "<urn:morrowglass:saved-state>");

    auto lv2 = preparedLv2();
    ASSERT_TRUE (lv2) << lv2.error;
    lv2.instance->setStateInformation (stateText.toRawUTF8(), (int) stateText.getNumBytesAsUTF8());
    morrowglass::deliverQueuedChanges (*lv2.instance);

    juce::MemoryBlock restored;
    ASSERT_TRUE (morrowglass::readPluginState (*lv2.instance, restored).wasOk());
    EXPECT_EQ (restored, block);

    for (const auto& [id, value] : { std::pair { "verbAlgo", 13.0f }, { "decay", 5.0f }, { "mix", 40.0f } })
    {
        EXPECT_EQ (morrowglass::parameterValueInState (restored, id), value) << id;
        EXPECT_FLOAT_EQ (plain (id, parameter (*lv2.instance, id).getValue()), value) << id;
    }
}

TEST (HostedLv2, StateFilesAcceptAnLv2HostsStateText)
{
    auto saved = preparedLv2();
    ASSERT_TRUE (saved) << saved.error;
    ASSERT_TRUE (morrowglass::applySettings (*saved.instance, someSettings()).wasOk());

    juce::MemoryBlock hostState, block;
    saved.instance->getStateInformation (hostState);
    ASSERT_TRUE (morrowglass::readPluginState (*saved.instance, block).wasOk());

    Scratch scratch;
    const auto file = scratch.directory.getChildFile ("preset.ttl");
    ASSERT_TRUE (file.replaceWithData (hostState.getData(), hostState.getSize()));
    juce::MemoryBlock read;
    const auto result = morrowglass::readStateFile (file, read);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (read, block);

    // Turtle that names no state block is refused, not read as an empty state.
    ASSERT_TRUE (file.replaceWithText ("<urn:x> <urn:y> \"z\" .\n"));
    EXPECT_TRUE (morrowglass::readStateFile (file, read).failed());
}

// lilv keeps the first bundle it finds for a plug-in URI. A path names one
// bundle, which must be the one loaded even when another bundle describing
// the same plug-in is known already (an installed copy on the search path).
TEST (HostedLv2, ABundlePathLoadsThatBundleAheadOfAnotherCopy)
{
    Scratch scratch;
    const auto first = scratch.directory.getChildFile ("first.lv2");
    const auto second = scratch.directory.getChildFile ("second.lv2");
    ASSERT_TRUE (lv2Bundle().copyDirectoryTo (first));
    ASSERT_TRUE (lv2Bundle().copyDirectoryTo (second));

    // The copies differ in the name they give, which tells them apart.
    const auto dsp = second.getChildFile ("dsp.ttl");
    ASSERT_TRUE (dsp.replaceWithText (dsp.loadFileAsString().replace ("doap:name \"Morrowglass Hall Reverb\"",
                                                                      "doap:name \"Second Copy\"")));

    juce::LV2PluginFormat format;
    auto nameFound = [&format] (const juce::File& bundle)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        return types.size() == 1 ? types[0]->name : juce::String ("(" + juce::String (types.size()) + " plug-ins)");
    };

    EXPECT_EQ (nameFound (first), "Morrowglass Hall Reverb");
    EXPECT_EQ (nameFound (second), "Second Copy");
    EXPECT_EQ (nameFound (first), "Morrowglass Hall Reverb");
}

TEST (HostedLv2, RefusesAFolderThatDescribesNoPlugin)
{
    Scratch scratch;
    const auto empty = scratch.directory.getChildFile ("empty.lv2");
    ASSERT_TRUE (empty.createDirectory());

    const auto loaded = morrowglass::loadPlugin (empty);
    EXPECT_FALSE (loaded);
    EXPECT_TRUE (loaded.error.startsWith ("not a loadable LV2 bundle")) << loaded.error;
}
