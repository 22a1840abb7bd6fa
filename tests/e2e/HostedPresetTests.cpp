// Presets in the hosted bundle's editor, driven with the X server's mouse and
// keyboard as a user drives them: a preset loaded from the bar reaches the
// host's view of every parameter, and Ctrl+Z / Ctrl+Shift+Z undo and redo
// it there too. Without a display (plain ctest) the test skips; run it under
// xvfb-run -a -s "-screen 0 1024x768x24".
#include "host/EditorSnapshot.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"

#include "FactoryPresets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

// The editor hangs off the bottom-left of the 1024 x 768 screen: its preset
// bar's arrows (window x 168 to 214, y 8 to 32) are the only part on screen
// that the editors other tests open at the top left and the bottom right
// never cover.
const juce::Point<int> bottomLeftBelowOtherEditors { 0, 700 };
const juce::Point<int> nextPresetButton { 203, 20 };

using HostValues = std::vector<float>;

HostValues hostValues (juce::AudioPluginInstance& instance)
{
    HostValues values;
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}

// The sound parameters' normalised values as the host sees them, against
// what they should be.
::testing::AssertionResult hostHolds (juce::AudioPluginInstance& instance, const std::function<float (size_t tableIndex)>& expected)
{
    for (size_t i = 0; i < mgl::parameterTable.size(); ++i)
    {
        const auto id = juce::String (mgl::parameterTable[i].id.data(), mgl::parameterTable[i].id.size());
        const auto index = morrowglass::findParameterIndex (instance, id);
        if (index < 0)
            return ::testing::AssertionFailure() << "the host has no parameter " << id;

        const auto actual = instance.getParameters()[index]->getValue();
        if (mgl::isSoundParameter (i) && std::abs (actual - expected (i)) > 1.0e-5f)
            return ::testing::AssertionFailure() << id << ": the host holds " << actual << ", not " << expected (i);
    }

    return ::testing::AssertionSuccess();
}

float normalised (size_t tableIndex, float value)
{
    const auto& spec = mgl::parameterTable[tableIndex];
    return (value - spec.start) / (spec.end - spec.start);
}

// Message-loop turns until the host holds what it should, for at most two seconds.
::testing::AssertionResult pumpUntilHostHolds (juce::AudioPluginInstance& instance,
                                               const std::function<float (size_t tableIndex)>& expected)
{
    auto result = hostHolds (instance, expected);
    for (int turn = 0; turn < 100 && ! result; ++turn)
    {
        morrowglass::pumpMessageLoop (20);
        result = hostHolds (instance, expected);
    }
    return result;
}

// The user's preset folder, empty, for the plug-in the test loads.
struct ScratchPresets
{
    ScratchPresets() { ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1); }
    ~ScratchPresets()
    {
        ::unsetenv ("XDG_DATA_HOME");
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::createTempFile ("morrowglass-hosted-presets");
};
} // namespace

TEST (HostedPresets, APresetLoadedInTheEditorReachesTheHostAndUndoTakesItBack)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    const ScratchPresets presets;
    auto loaded = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (loaded) << loaded.error;
    auto& instance = *loaded.instance;

    morrowglass::OpenHostedEditor editor (instance, bottomLeftBelowOtherEditors);
    ASSERT_TRUE (editor.isOpen());
    morrowglass::pumpMessageLoop (300);

    const auto before = hostValues (instance);
    auto beforeValue = [&] (size_t i) { return before[(size_t) morrowglass::findParameterIndex (instance, juce::String (mgl::parameterTable[i].id.data(), mgl::parameterTable[i].id.size()))]; };

    // A fresh instance holds "Default"; the next preset is the second factory preset.
    const auto& preset = mgl::presets::factoryPresets()[1];
    auto presetValue = [&] (size_t i) { return normalised (i, preset.values[i]); };

    ASSERT_EQ (editor.click (nextPresetButton), "");
    EXPECT_TRUE (pumpUntilHostHolds (instance, presetValue)) << "after loading " << preset.name;

    // The click gave the editor the keyboard focus.
    ASSERT_EQ (editor.pressKeys ({ "Control_L", "z" }), "");
    EXPECT_TRUE (pumpUntilHostHolds (instance, beforeValue)) << "after Ctrl+Z";

    ASSERT_EQ (editor.pressKeys ({ "Control_L", "Shift_L", "z" }), "");
    EXPECT_TRUE (pumpUntilHostHolds (instance, presetValue)) << "after Ctrl+Shift+Z";
}
