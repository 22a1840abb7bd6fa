// The command-line tool used carelessly: help asked for, limits typed as the
// tool prints them, inputs cut short, outputs that collide, and runs that fail
// half-way. Library calls run in-process; the real command runs as a child
// process where exit status and files on disk are the point.
#include "../support/ParameterTextCases.h"
#include "CommandLineSupport.h"
#include "host/OutputFiles.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "host/Render.h"
#include "host/StateFiles.h"

#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unistd.h>

using morrowglass::testing::runCli;
using morrowglass::testing::Scratch;

namespace
{
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

juce::String idOf (const mgl::ParameterSpec& spec) { return juce::String (spec.id.data(), spec.id.size()); }

juce::AudioBuffer<float> ramp (int channels, int samples)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.5f * std::sin (0.01f * (float) (i + 100 * c)));
    return audio;
}

bool writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, int bits)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 48000.0, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool cutOff (const juce::File& file, juce::int64 bytes)
{
    juce::FileOutputStream stream (file);
    return stream.openedOk() && stream.setPosition (file.getSize() - bytes) && stream.truncate().wasOk();
}

// The limits in "out of range A to B".
juce::StringArray printedRange (const juce::String& message)
{
    const auto range = message.fromLastOccurrenceOf ("out of range ", false, false);
    return { range.upToFirstOccurrenceOf (" to ", false, false), range.fromFirstOccurrenceOf (" to ", false, false) };
}
} // namespace

TEST (CommandLine, HelpAskedForIsNoError)
{
    Scratch scratch;
    struct Case
    {
        juce::StringArray args;
        int status;
        const char* shows;
    };
    const Case cases[] = {
        { { "--help" }, 0, "usage: morrowglass info" },
        { { "-h" }, 0, "usage: morrowglass info" },
        { { "help" }, 0, "usage: morrowglass info" },
        { { "info", "--help" }, 0, "usage: morrowglass info" },
        { { "snapshot", "--help" }, 0, "usage: morrowglass snapshot" },
        { { "render", "--help" }, 0, "Parameter IDs" },
        { { "ir", "-h" }, 0, "--rate HZ" },
        { { "make-demo", "--help" }, 0, "usage: morrowglass make-demo" },
        // Without a command, or with an unknown one, the usage is an error.
        { {}, 2, "usage: morrowglass info" },
        { { "reverb" }, 2, "unknown command \"reverb\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runCli (c.args, scratch.directory);
        EXPECT_EQ (run.exitCode, c.status) << run.output;
        EXPECT_TRUE (run.output.contains (c.shows)) << run.output;
    }
    EXPECT_TRUE (scratch.entries().isEmpty());
}

// Whatever range a refusal prints, its two ends are accepted as typed, and
// become exactly the parameter's limits; the float just outside is refused.
TEST (CommandLine, EveryPrintedLimitIsAcceptedAndNothingBeyondIt)
{
    for (const auto& spec : mgl::parameterTable)
    {
        const auto id = idOf (spec);
        SCOPED_TRACE (id);
        morrowglass::ParameterSetting setting;
        const auto refusal = morrowglass::parseSetting (id + "=1e30", setting);
        ASSERT_TRUE (refusal.failed());
        const auto limits = printedRange (refusal.getErrorMessage());

        const std::pair<juce::String, float> ends[] = { { limits[0], spec.start }, { limits[1], spec.end } };
        for (const auto& [text, limit] : ends)
        {
            const auto parsed = morrowglass::parseSetting (id + "=" + text, setting);
            ASSERT_TRUE (parsed.wasOk()) << text << ": " << parsed.getErrorMessage();
            EXPECT_EQ (setting.value, limit) << text;
        }

        const auto below = std::nextafter (spec.start, -1.0e9f), above = std::nextafter (spec.end, 1.0e9f);
        for (const auto outside : { below, above })
            EXPECT_TRUE (morrowglass::parseSetting (id + "=" + juce::String::formatted ("%.9g", (double) outside), setting).failed())
                << outside;
    }

    // The values named in the report, as a user types them.
    for (const char* typed : { "decay=0.1", "dampingHiMult=0.2", "crossApBW=0.1", "bassBW=0.1", "modRate=0.02", "decay=20" })
    {
        morrowglass::ParameterSetting setting;
        EXPECT_TRUE (morrowglass::parseSetting (typed, setting).wasOk()) << typed;
    }
}

// The help lists each ID with its range and default; every one of those
// values is accepted as printed.
TEST (CommandLine, TheHelpsRangesAndDefaultsAreAccepted)
{
    Scratch scratch;
    const auto help = runCli ({ "render", "--help" }, scratch.directory);
    ASSERT_EQ (help.exitCode, 0);
    const auto listing = help.output.fromFirstOccurrenceOf ("Parameter IDs (range, default):", false, false);

    int rows = 0;
    for (const auto& line : juce::StringArray::fromLines (listing))
    {
        auto tokens = juce::StringArray::fromTokens (line.replace (",", " "), " ", "");
        tokens.removeEmptyStrings();
        if (tokens.size() != 5 || tokens[2] != "to")
            continue;

        ++rows;
        for (const auto& value : { tokens[1], tokens[3], tokens[4] })
        {
            morrowglass::ParameterSetting setting;
            const auto parsed = morrowglass::parseSetting (tokens[0] + "=" + value, setting);
            EXPECT_TRUE (parsed.wasOk()) << line << ": " << parsed.getErrorMessage();
        }
    }
    EXPECT_EQ (rows, (int) mgl::parameterTable.size());

    // The parameters a host offers come first; the internal ones are listed
    // apart, under a heading that says what they are.
    const auto offered = listing.upToFirstOccurrenceOf ("Internal parameters", false, false);
    ASSERT_TRUE (listing.contains ("Internal parameters"));
    for (const auto& spec : mgl::parameterTable)
        EXPECT_EQ (offered.contains ("  " + idOf (spec) + " "), spec.automatable) << idOf (spec);
}

// --set reads a value through the very function the plug-in's value fields
// use: every typed text a host takes lands where the host puts it, and the
// texts a host reads only leniently (no number, or words after it, read as 0
// or as the number alone) or clamps into the range are refused instead.
TEST (CommandLine, SetTakesTheTextsAHostsEntryTakes)
{
    auto loaded = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (loaded) << loaded.error;
    auto& instance = *loaded.instance;

    const std::pair<juce::String, juce::String> refused[] = {
        { "decay", "1.2.3" }, { "decay", "long" },     { "decay", "" },        { "decay", "nan" },        { "decay", "inf" },
        { "decay", "1e999" }, { "outputGain", "-30 dB" }, { "inputGain", "abc 5" }, { "dampingHiMult", "0.1" }, { "roomSize", "150" },
    };

    for (const auto& c : parametertext::typedTexts)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        morrowglass::ParameterSetting setting;
        const auto parsed = morrowglass::parseSetting (juce::String (c.id) + "=" + c.text, setting);

        if (std::find (std::begin (refused), std::end (refused), std::pair<juce::String, juce::String> (c.id, c.text)) != std::end (refused))
        {
            EXPECT_TRUE (parsed.failed());
            continue;
        }

        ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
        const auto* parameter = instance.getParameters()[morrowglass::findParameterIndex (instance, c.id)];
        EXPECT_EQ (morrowglass::normalisedValue (setting), parameter->getValueForText (c.text));
    }
}

// How render and ir read their arguments, in one table: an option is an
// option wherever it stands, "--" ends them, numbers are decimal, and each
// refusal says what was wrong. File names are relative to the working folder.
TEST (CommandLine, ArgumentsAreReadAlikeWhereverTheyStand)
{
    Scratch scratch;
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], ramp (2, 4800), 48000.0, false).wasOk());
    ASSERT_TRUE (scratch["in.wav"].copyFileTo (scratch["-in.wav"]));
    ASSERT_TRUE (scratch["ro.wav"].replaceWithText ("an output someone protected"));
    ASSERT_TRUE (scratch["ro.wav"].setReadOnly (true));

    struct Case
    {
        juce::StringArray args; // the bundle is given after the command's name
        int status;
        const char* shows;
    };
    const Case cases[] = {
        { { "render", "in.wav", "out.wav", "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { "render", "--frobnicate", "in.wav", "out.wav" }, 2, "unknown option --frobnicate" },
        { { "render", "in.wav", "--frobnicate=3", "out.wav" }, 2, "unknown option --frobnicate" },
        { { "render", "in.wav", "out.wav", "-x" }, 2, "unknown option -x" },
        { { "render", "in.wav", "out.wav", "--png", "out.png" }, 2, "unknown option --png" },
        { { "ir", "out.wav", "--frobnicate" }, 2, "unknown option --frobnicate" },
        { { "render", "in.wav", "out.wav", "--hall" }, 2, "--hall needs a value" },
        { { "render", "in.wav", "out.wav", "--float=yes" }, 2, "--float takes no value" },
        { { "render", "in.wav", "out.wav", "--", "--float" }, 2, "needs an input file and an output file" },
        // Numbers are decimal.
        { { "render", "in.wav", "out.wav", "--set", "decay=0x10" }, 2, "\"0x10\" is not a decimal number with a unit decay takes" },
        { { "render", "in.wav", "out.wav", "--set", "decay=3 parsecs" }, 2, "is not a decimal number with a unit decay takes (range 0.1 to 20 s)" },
        { { "render", "in.wav", "out.wav", "--block", "0x200" }, 2, "--block takes a whole number" },
        { { "render", "in.wav", "out.wav", "--block", "1e3" }, 2, "--block takes a whole number" },
        { { "render", "in.wav", "out.wav", "--hall", "0x1" }, 2, "unknown hall \"0x1\"" },
        { { "ir", "out.wav", "--rate", "0xBB80" }, 2, "--rate takes a sample rate" },
        // A file marked read-only stays untouched, whoever runs the tool.
        { { "render", "in.wav", "ro.wav" }, 1, "ro.wav: the file is read-only" },
        // What is accepted: names that look like options after "--", and
        // values with their units.
        { { "render", "--", "-in.wav", "-out.wav" }, 0, "Wrote" },
        { { "render", "in.wav", "set.wav", "--set", "verbAlgo=Palace M", "--set", "decay=750 ms", "--set", "eqHiCut=20k", "--set",
            "outputGain=-3 dB", "--set", "mix=35%", "--save-state", "set.state" },
          0, "Wrote" },
    };

    const auto previous = juce::File::getCurrentWorkingDirectory();
    scratch.directory.setAsCurrentWorkingDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        auto args = c.args;
        args.insert (1, bundle().getFullPathName());
        args.insert (1, "--plugin");
        const auto run = runCli (args, scratch.directory);
        EXPECT_EQ (run.exitCode, c.status) << run.output;
        EXPECT_TRUE (run.output.contains (c.shows)) << run.output;
    }
    previous.setAsCurrentWorkingDirectory();

    EXPECT_TRUE (scratch["-out.wav"].existsAsFile());
    EXPECT_EQ (scratch["ro.wav"].loadFileAsString(), "an output someone protected");
    juce::MemoryBlock state;
    ASSERT_TRUE (morrowglass::readStateFile (scratch["set.state"], state).wasOk());
    const std::pair<const char*, float> set[] = { { "decay", 0.75f }, { "eqHiCut", 20000.0f }, { "outputGain", -3.0f }, { "mix", 35.0f }, { "verbAlgo", 22.0f } };
    for (const auto& [id, value] : set)
        EXPECT_NEAR (morrowglass::parameterValueInState (state, id).value_or (-100.0f), value, 1.0e-3f) << id;
}

// A file whose header promises more audio than it holds is read as far as it
// goes (a frame cut in the middle counts as missing), and the command says
// how much is missing.
TEST (CommandLine, InputsCutShortReportWhatIsMissing)
{
    Scratch scratch;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    struct Case
    {
        const char* name;
        juce::AudioFormat& format;
        int channels, bits;
        juce::int64 bytesCut;
        juce::int64 framesMissing;
    };
    const Case cases[] = {
        { "stereo 24-bit WAV, 1000 frames cut", wav, 2, 24, 1000 * 6, 1000 },
        { "mono float WAV, 10 and a half frames cut", wav, 1, 32, 42, 11 },
        { "stereo 16-bit AIFF, 4800 frames cut", aiff, 2, 16, 4800 * 4, 4800 },
        { "complete stereo WAV", wav, 2, 24, 0, 0 },
    };

    constexpr int frames = 48000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch["input"].withFileExtension (c.format.getFileExtensions()[0]);
        const auto original = ramp (c.channels, frames);
        ASSERT_TRUE (writeAudio (c.format, file, original, c.bits));
        if (c.bytesCut > 0)
            ASSERT_TRUE (cutOff (file, c.bytesCut));

        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        juce::int64 missing = -1;
        ASSERT_TRUE (morrowglass::readAudioFile (file, audio, rate, &missing).wasOk());
        EXPECT_EQ (missing, c.framesMissing);
        const auto kept = frames - (int) c.framesMissing;
        ASSERT_EQ (audio.getNumSamples(), kept) << "the file's length stands, not the header's";
        EXPECT_NEAR (audio.getRMSLevel (0, kept - 100, 100), original.getRMSLevel (0, kept - 100, 100), 1.0e-3f);
        file.deleteFile();
    }

    // The command says so, and still renders.
    ASSERT_TRUE (writeAudio (wav, scratch["cut.wav"], ramp (2, frames), 24));
    ASSERT_TRUE (cutOff (scratch["cut.wav"], 12000 * 6));
    const auto run = runCli ({ "render", "@cut.wav", "@out.wav", "--plugin", bundle().getFullPathName() }, scratch.directory);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("cut.wav is cut short")) << run.output;
    EXPECT_TRUE (run.output.contains ("the last 0.250 s (12000 samples per channel) are missing; the 0.750 s it holds are rendered"))
        << run.output;
    EXPECT_TRUE (scratch["out.wav"].existsAsFile());
}

TEST (CommandLine, SameFileIsFoundThroughLinksAndSpellings)
{
    Scratch scratch;
    ASSERT_TRUE (scratch["a.wav"].replaceWithText ("a"));
    ASSERT_TRUE (scratch["b.wav"].replaceWithText ("b"));
    ASSERT_TRUE (scratch["sub"].createDirectory());
    ASSERT_TRUE (scratch["a.wav"].createSymbolicLink (scratch["symlink.wav"], false));
    ASSERT_TRUE (scratch["sub"].createSymbolicLink (scratch["sublink"], false));
    ASSERT_EQ (::link (scratch["a.wav"].getFullPathName().toRawUTF8(), scratch["hardlink.wav"].getFullPathName().toRawUTF8()), 0);
    const auto dir = scratch.directory.getFullPathName();

    struct Case
    {
        juce::File a, b;
        bool same;
    };
    const Case cases[] = {
        { scratch["a.wav"], scratch["a.wav"], true },
        { scratch["a.wav"], juce::File (dir + "/sub/../a.wav"), true },
        { scratch["a.wav"], scratch["symlink.wav"], true },
        { scratch["a.wav"], scratch["hardlink.wav"], true },
        { scratch["a.wav"], scratch["b.wav"], false },
        { scratch["new.wav"], scratch["new.wav"], true },
        { scratch["sub"].getChildFile ("new.wav"), scratch["sublink"].getChildFile ("new.wav"), true },
        { scratch["new.wav"], scratch["other.wav"], false },
        { scratch["new.wav"], scratch["sub"].getChildFile ("new.wav"), false },
        { scratch["a.wav"], scratch["sub"].getChildFile ("a.wav"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a.getFullPathName() + " | " + c.b.getFullPathName());
        EXPECT_EQ (morrowglass::isSameFile (c.a, c.b), c.same);
        EXPECT_EQ (morrowglass::isSameFile (c.b, c.a), c.same);
    }
}

// Outputs change together: when the last step fails for one of them, those
// already in place get their previous content back.
TEST (CommandLine, OutputsAreReplacedAllOrNothing)
{
    for (const bool firstExisted : { true, false })
    {
        SCOPED_TRACE (firstExisted ? "the first target existed" : "the first target was new");
        Scratch scratch;
        if (firstExisted)
            ASSERT_TRUE (scratch["first.state"].replaceWithText ("previous"));
        ASSERT_TRUE (scratch["second.state"].replaceWithText ("previous too"));

        morrowglass::OutputSet outputs;
        ASSERT_TRUE (outputs.addData (scratch["first.state"], juce::MemoryBlock ("new", 3)).wasOk());
        ASSERT_TRUE (outputs.addData (scratch["second.state"], juce::MemoryBlock ("new too", 7)).wasOk());

        // Something takes the second name before the outputs are committed:
        // a folder that is not empty cannot be renamed over.
        ASSERT_TRUE (scratch["second.state"].deleteFile());
        ASSERT_TRUE (scratch["second.state"].getChildFile ("inside").create().wasOk());

        const auto result = outputs.commit();
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("no output was changed")) << result.getErrorMessage();
        ASSERT_TRUE (scratch["second.state"].isDirectory());
        if (firstExisted)
            EXPECT_EQ (scratch["first.state"].loadFileAsString(), "previous");
        EXPECT_EQ (scratch.entries(), firstExisted ? juce::StringArray ({ "first.state", "second.state" }) : juce::StringArray ({ "second.state" }))
            << "no new file and no hidden file stays behind";
    }

    // And when nothing fails, every target holds its new content and no
    // hidden file stays behind.
    Scratch scratch;
    ASSERT_TRUE (scratch["first.state"].replaceWithText ("previous"));
    morrowglass::OutputSet outputs;
    ASSERT_TRUE (outputs.addData (scratch["first.state"], juce::MemoryBlock ("new", 3)).wasOk());
    ASSERT_TRUE (outputs.addData (scratch["second.state"], juce::MemoryBlock ("new too", 7)).wasOk());
    ASSERT_TRUE (outputs.commit().wasOk());
    EXPECT_EQ (scratch["first.state"].loadFileAsString(), "new");
    EXPECT_EQ (scratch["second.state"].loadFileAsString(), "new too");
    EXPECT_EQ (scratch.entries(), juce::StringArray ({ "first.state", "second.state" }));
}

// A snapshot that fails leaves no folder behind, not even the ones it would
// have created above its own.
TEST (CommandLine, AFailedSnapshotLeavesNoFolderBehind)
{
    Scratch scratch;
    ASSERT_TRUE (scratch["taken"].replaceWithText ("a file"));
    const auto before = scratch.entriesWithContent();

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        { { "snapshot", "@nothing.vst3", "@shots/new" }, "nothing.vst3" },
        { { "snapshot", bundle().getFullPathName(), "@taken" }, "is a file, not a folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runCli (c.args, scratch.directory);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (scratch.entriesWithContent(), before);
    }
}
