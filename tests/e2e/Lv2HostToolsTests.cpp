// The LV2 bundle in the hands of lilv's own tools and the LV2 validator, as
// Debian ships them: lv2_validate checks the description against the LV2
// specification, lv2info lists what a plain host offers, and lv2apply runs
// the plug-in through its control ports alone, with no features at all.
#include "CommandLineSupport.h"

#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace
{
using morrowglass::testing::Scratch;

juce::File lv2Bundle() { return juce::File (MORROWGLASS_TEST_LV2_BUNDLE); }

struct ToolResult
{
    int exitCode = -1;
    juce::String output; // standard output and standard error together
};

// Runs a command with LV2_PATH naming the folder of the built bundle, so that
// no installed copy of the plug-in is found instead (and, when asked, the LV2
// specification's own bundles).
ToolResult runWithBundle (juce::StringArray command, bool withSpecification = false)
{
    command.insert (0, "LV2_PATH=" + lv2Bundle().getParentDirectory().getFullPathName() + (withSpecification ? ":/usr/lib/lv2" : ""));
    command.insert (0, "env");

    juce::ChildProcess process;
    ToolResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (120000))
        result.exitCode = (int) process.getExitCode();
    return result;
}

juce::String toJuceString (std::string_view text) { return juce::String (text.data(), text.size()); }

// lv2info's description of each port, by symbol.
std::map<juce::String, juce::StringArray> portsBySymbol (const juce::String& lv2info)
{
    std::map<juce::String, juce::StringArray> ports;
    juce::StringArray current;

    auto flush = [&]
    {
        for (const auto& line : current)
            if (line.trim().startsWith ("Symbol:"))
                ports[line.fromFirstOccurrenceOf ("Symbol:", false, false).trim()] = current;
        current.clear();
    };

    for (const auto& line : juce::StringArray::fromLines (lv2info))
    {
        if (line.trim().startsWith ("Port "))
            flush();
        current.add (line.trim());
    }

    flush();
    return ports;
}

juce::String field (const juce::StringArray& port, const juce::String& name)
{
    for (const auto& line : port)
        if (line.startsWith (name + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

// A short stereo float input: a noise burst, then silence for the reverb.
void writeInput (const juce::File& file)
{
    juce::AudioBuffer<float> audio (2, 9600);
    audio.clear();
    juce::Random random (24);
    for (int i = 0; i < 2400; ++i)
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i, (random.nextFloat() - 0.5f) * (channel == 0 ? 0.8f : 0.5f));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readAudio (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

TEST (Lv2HostTools, TheValidatorFindsNoErrorInTheDescription)
{
    juce::StringArray command { MORROWGLASS_LV2_VALIDATE };
    for (const auto& ttl : lv2Bundle().findChildFiles (juce::File::findFiles, false, "*.ttl"))
        command.add (ttl.getFullPathName());
    ASSERT_EQ (command.size(), 5) << "manifest, plug-in, UI and presets";

    const auto result = runWithBundle (command);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Found 0 errors")) << result.output;
    EXPECT_FALSE (result.output.contains ("error:")) << result.output;
}

// What a plain LV2 host lists: the parameters a user sets, with ranges,
// defaults and scales; the hall selector as a list of the 24 halls; no
// internal parameter; and the plug-in filed as a reverb.
TEST (Lv2HostTools, Lv2infoListsTheUsersParametersAsControls)
{
    // The class names come from the LV2 specification's bundles.
    const auto result = runWithBundle ({ MORROWGLASS_LV2INFO, MORROWGLASS_LV2_URI }, true);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("Class:             Reverb Plugin")) << result.output;
    EXPECT_FALSE (result.output.contains ("_i_0")) << "internal parameters are no controls";

    const auto ports = portsBySymbol (result.output);
    for (const auto& spec : mgl::parameterTable)
    {
        const auto id = toJuceString (spec.id);
        SCOPED_TRACE (id);
        const auto found = ports.find (id);

        if (! spec.automatable)
        {
            EXPECT_EQ (found, ports.end());
            continue;
        }

        ASSERT_NE (found, ports.end());
        const auto& port = found->second;
        const auto text = port.joinIntoString ("\n");
        EXPECT_TRUE (text.contains ("http://lv2plug.in/ns/lv2core#ControlPort")) << text;
        EXPECT_EQ (field (port, "Name"), toJuceString (spec.name));
        EXPECT_FLOAT_EQ (field (port, "Minimum").getFloatValue(), spec.start);
        EXPECT_FLOAT_EQ (field (port, "Maximum").getFloatValue(), spec.end);
        EXPECT_FLOAT_EQ (field (port, "Default").getFloatValue(), spec.defaultValue);

        const auto isFrequency = spec.unit == mgl::ValueUnit::hertz;
        EXPECT_EQ (text.contains ("port-props#logarithmic"), isFrequency || id == "decay" || id == "focusRecovery");
    }

    const auto& hall = ports.at ("verbAlgo");
    const auto hallText = hall.joinIntoString ("\n");
    EXPECT_TRUE (hallText.contains ("lv2core#enumeration"));
    EXPECT_TRUE (hallText.contains ("lv2core#integer"));
    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
        EXPECT_TRUE (hall.contains (juce::String ((double) i, 1) + " = \"" + toJuceString (mgl::hallNames[i]) + "\""))
            << mgl::hallNames[i];
}

// lv2apply drives the control ports, one frame per run, with no features; the
// tool renders through the VST3 at block size 1. The same settings must give
// the same bits, the hall selector's values included.
TEST (Lv2HostTools, Lv2applyRendersTheSameBitsAsTheToolThroughTheVst3)
{
    struct Case
    {
        juce::StringArray lv2applyControls, toolSettings;
    };

    const Case cases[] {
        { { "-c", "decay", "4" }, { "--set", "decay=4" } },
        { { "-c", "verbAlgo", "20", "-c", "mix", "35", "-c", "dampingHiFreq", "5000" },
          { "--hall", "20", "--set", "mix=35", "--set", "dampingHiFreq=5000" } },
    };

    Scratch scratch;
    writeInput (scratch["in.wav"]);
    const auto input = readAudio (scratch["in.wav"]);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lv2applyControls.joinIntoString (" "));

        juce::StringArray lv2apply { MORROWGLASS_LV2APPLY, "-i", scratch["in.wav"].getFullPathName(), "-o", scratch["lv2.wav"].getFullPathName() };
        lv2apply.addArray (c.lv2applyControls);
        lv2apply.add (MORROWGLASS_LV2_URI);
        const auto applied = runWithBundle (lv2apply);
        ASSERT_EQ (applied.exitCode, 0) << applied.output;

        juce::StringArray render { "render", "@in.wav", "@tool.wav", "--block", "1", "--float", "--plugin", MORROWGLASS_TEST_BUNDLE };
        render.addArray (c.toolSettings);
        const auto rendered = morrowglass::testing::runCli (render, scratch.directory, 300000);
        ASSERT_EQ (rendered.exitCode, 0) << rendered.output;

        // lv2apply writes as much as it reads; the tool adds the tail after it.
        const auto fromLv2apply = readAudio (scratch["lv2.wav"]);
        const auto fromTool = readAudio (scratch["tool.wav"]);
        ASSERT_EQ (fromLv2apply.getNumSamples(), input.getNumSamples());
        ASSERT_GT (fromTool.getNumSamples(), input.getNumSamples());
        ASSERT_EQ (fromLv2apply.getNumChannels(), 2);

        int differing = 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                differing += fromLv2apply.getSample (channel, i) != fromTool.getSample (channel, i) ? 1 : 0;

        EXPECT_EQ (differing, 0);
        EXPECT_GT (fromLv2apply.getMagnitude (input.getNumSamples() / 2, input.getNumSamples() / 2), 1e-4f) << "the tail rings";
    }
}
