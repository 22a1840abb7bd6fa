// Presets on the command line: --preset renders exactly what the same values
// given with --set render, --save-preset writes a preset the tool and the
// plug-in load back, `presets` lists what there is, and mistakes are refused
// before anything is written.
#include "CommandLineSupport.h"
#include "host/Render.h"

#include "FactoryPresets.h"
#include "PresetFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

using morrowglass::testing::runCli;
using morrowglass::testing::Scratch;

namespace
{
// The built plug-in bundle; every render in this file is told to load it with --plugin.
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

// Noise bursts over a decaying tone: enough to hear every setting.
juce::AudioBuffer<float> shortSignal()
{
    // Half a second at the 48 kHz the tests write. Every 6000 samples a 300-sample noise burst
    // starts and the tone's envelope restarts, falling by a factor of e each 3000 samples. Seed 3
    // keeps the signal the same on every run.
    juce::AudioBuffer<float> audio (2, 24000);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, (i % 6000 < 300 ? random.nextFloat() - 0.5f : 0.0f)
                                       + 0.2f * (float) std::sin (0.03 * i) * std::exp (-(i % 6000) / 3000.0f));
    return audio;
}

// The --set arguments that give the same values, the hall first as a preset
// applies it.
juce::StringArray setArguments (const mgl::ParameterValues& values)
{
    juce::StringArray args;
    const auto hall = (size_t) mgl::parameterIndex ("verbAlgo");
    // The hall is cast to an int and given as an index, such as verbAlgo=20 for the twenty-first
    // hall.
    args.addArray ({ "--set", "verbAlgo=" + juce::String ((int) values[hall]) });

    // The hall is skipped because it was already given, and only sound parameters are passed. The
    // bit-for-bit comparisons rely on formatValue's text parsing back to the value the preset
    // holds.
    for (size_t i = 0; i < values.size(); ++i)
        if (i != hall && mgl::isSoundParameter (i))
            args.addArray ({ "--set", juce::String (mgl::parameterTable[i].id.data(), mgl::parameterTable[i].id.size()) + "="
                                          + morrowglass::formatValue (values[i]) });
    return args;
}

// A user's data folder in the scratch folder, for the commands the test runs.
struct ScratchDataHome
{
    // The variable is overwritten for this process, so every runCli in the test finds its user
    // presets under scratch/data and not in the real data folder.
    explicit ScratchDataHome (const Scratch& scratch) : root (scratch["data"])
    {
        ::setenv ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchDataHome() { ::unsetenv ("XDG_DATA_HOME"); }

    // The @data/... case below names this same folder through the scratch-relative path.
    juce::File presets() const { return root.getChildFile ("Brackenvale/Morrowglass Hall Reverb/Presets"); }

    juce::File root;
};

// ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on and fails
// later at the render.
void writePreset (const juce::File& file, const juce::String& name, const mgl::ParameterValues& values)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (mgl::presets::format ({ name, values })));
}

::testing::AssertionResult renders (const juce::StringArray& options, const char* output, const Scratch& scratch)
{
    // A leading @ names a file in the scratch folder; the saved preset is later read from
    // scratch["Stone Church.mgpreset"].
    juce::StringArray args { "render", "@in.wav", output, "--float", "--plugin", bundle().getFullPathName() };
    args.addArray (options);
    const auto run = runCli (args, scratch.directory);
    // The failure message carries the whole command line and the tool's output, so a failed case
    // shows what was run.
    if (run.exitCode != 0)
        return ::testing::AssertionFailure() << args.joinIntoString (" ") << "\n" << run.output;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (PresetCommands, APresetRendersTheBitsOfItsValuesGivenWithSet)
{
    Scratch scratch;
    const ScratchDataHome data (scratch);
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], shortSignal(), 48000.0, true).wasOk());

    // A user preset with values off every grid, and a hall it does not hold.
    auto odd = mgl::presets::findFactoryPreset ("Long Dark Hall")->values;
    odd[(size_t) mgl::parameterIndex ("decay")] = 4.123457f;
    odd[(size_t) mgl::parameterIndex ("eqHiCut")] = 7654.321f;
    odd[(size_t) mgl::parameterIndex ("mix")] = 61.7f;
    writePreset (data.presets().getChildFile ("Tests/Odd One.mgpreset"), "Odd One", odd);

    struct Case
    {
        const char* preset;
        mgl::ParameterValues values;
    };
    // A factory name, a folder and name matched regardless of case ("tests/odd one" for Tests/Odd
    // One), and a file path. Each must render the same bytes as its values given with --set.
    const Case cases[] = {
        { "Drum Room", mgl::presets::findFactoryPreset ("Drum Room")->values },
        { "tests/odd one", odd },
        { "@data/Brackenvale/Morrowglass Hall Reverb/Presets/Tests/Odd One.mgpreset", odd },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        ASSERT_TRUE (renders ({ "--preset", c.preset }, "@preset.wav", scratch));
        ASSERT_TRUE (renders (setArguments (c.values), "@set.wav", scratch));
        EXPECT_TRUE (scratch["preset.wav"].hasIdenticalContentTo (scratch["set.wav"]));
    }

    // --set after --preset changes it, as the same --set after the values does.
    auto options = setArguments (odd);
    options.addArray ({ "--set", "decay=9" });
    ASSERT_TRUE (renders ({ "--preset", "Odd One", "--set", "decay=9" }, "@preset.wav", scratch));
    ASSERT_TRUE (renders (options, "@set.wav", scratch));
    EXPECT_TRUE (scratch["preset.wav"].hasIdenticalContentTo (scratch["set.wav"]));
}

TEST (PresetCommands, SavePresetWritesTheSettingsTheRenderUsed)
{
    Scratch scratch;
    const ScratchDataHome data (scratch);
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], shortSignal(), 48000.0, true).wasOk());

    // The lower-case "cathedral" still finds the factory preset "Cathedral".
    ASSERT_TRUE (renders ({ "--preset", "cathedral", "--set", "mix=50", "--save-preset", "@Stone Church.mgpreset" }, "@first.wav", scratch));

    mgl::presets::Preset saved;
    ASSERT_TRUE (mgl::presets::readFile (scratch["Stone Church.mgpreset"], saved).wasOk());
    EXPECT_EQ (saved.name, "Stone Church");
    auto expected = mgl::presets::findFactoryPreset ("Cathedral")->values;
    expected[(size_t) mgl::parameterIndex ("mix")] = 50.0f;
    // The tolerance scales with each parameter's range: a 0 to 100 range allows 0.0002. Only sound
    // parameters are compared.
    for (size_t i = 0; i < expected.size(); ++i)
        if (mgl::isSoundParameter (i))
            EXPECT_NEAR (saved.values[i], expected[i], 2.0e-6f * (mgl::parameterTable[i].end - mgl::parameterTable[i].start))
                << mgl::parameterTable[i].id;

    // Rendering from the saved file must reproduce the first render exactly, so saving loses
    // nothing that changes the sound.
    ASSERT_TRUE (renders ({ "--preset", "@Stone Church.mgpreset" }, "@second.wav", scratch));
    EXPECT_TRUE (scratch["first.wav"].hasIdenticalContentTo (scratch["second.wav"]));
}

TEST (PresetCommands, PresetsListsFactoryAndUserPresetsWithTheirFolder)
{
    Scratch scratch;
    const ScratchDataHome data (scratch);
    writePreset (data.presets().getChildFile ("Mixes/Warm Vox.mgpreset"), "Warm Vox", mgl::defaultValues());
    // A truncated file with no product attribute. The listing still exits with 0 and reports it as
    // refused, with the reason.
    ASSERT_TRUE (data.presets().getChildFile ("Broken.mgpreset").replaceWithText ("<MorrowglassPreset"));

    const auto run = runCli ({ "presets" }, scratch.directory);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto& preset : mgl::presets::factoryPresets())
        EXPECT_TRUE (run.output.contains (juce::String (preset.name.data(), preset.name.size()))) << preset.name;
    EXPECT_TRUE (run.output.contains (data.presets().getFullPathName())) << run.output;
    EXPECT_TRUE (run.output.contains ("Mixes/")) << run.output;
    EXPECT_TRUE (run.output.contains ("Warm Vox")) << run.output;
    EXPECT_TRUE (run.output.contains ("Broken  (refused: the file does not name the product it is for)")) << run.output;
}

TEST (PresetCommands, MistakesAreRefusedBeforeAnythingIsWritten)
{
    Scratch scratch;
    const ScratchDataHome data (scratch);
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], shortSignal(), 48000.0, true).wasOk());
    // The file declares format 9, which the tool refuses as coming from a newer version.
    ASSERT_TRUE (scratch["newer.mgpreset"].replaceWithText (
        "<MorrowglassPreset product=\"Morrowglass Hall Reverb\" version=\"9.0.0\" format=\"9\"/>"));
    // Snapshot of the scratch entries with their content. Each case must leave it unchanged, so
    // not even a partial out.wav or preset may appear.
    const auto before = scratch.entriesWithContent();

    struct Case
    {
        juce::StringArray options;
        int status;
        const char* message;
    };
    // A preset that cannot be found or read exits with 1; a mistake in the options themselves
    // exits with 2.
    const Case cases[] = {
        { { "--preset", "No Such Preset" }, 1, "no preset \"No Such Preset\"" },
        { { "--preset", "@missing.mgpreset" }, 1, "no such preset file" },
        { { "--preset", "@newer.mgpreset" }, 1, "newer version" },
        { { "--preset", "Drum Room", "--save-preset", "@room.xml" }, 2, "ends in .mgpreset" },
        { { "--save-state", "@x.mgpreset", "--save-preset", "@x.mgpreset" }, 2, "the same file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        juce::StringArray args { "render", "@in.wav", "@out.wav", "--plugin", bundle().getFullPathName() };
        args.addArray (c.options);
        const auto run = runCli (args, scratch.directory);
        EXPECT_EQ (run.exitCode, c.status) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (scratch.entriesWithContent(), before);
    }
}
