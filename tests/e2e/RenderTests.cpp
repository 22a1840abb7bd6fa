// The render and ir sub-commands of the command-line companion: the audio
// they write against the hosted bundle processing the same input, the halls
// and states they apply, the reverberation time they measure, and their
// refusals. Library calls run in-process; the real command runs as a child
// process where exit status and files on disk are the point.
#include "CommandLineSupport.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "host/Render.h"
#include "host/RenderAnalysis.h"
#include "host/StateFiles.h"

#include "Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <tuple>
#include <utility>

using morrowglass::testing::runCli;
using morrowglass::testing::Scratch;

namespace
{
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }
juce::File lv2Bundle() { return juce::File (MORROWGLASS_TEST_LV2_BUNDLE); }

// Decaying tone bursts and noise: transients, steady tones and silence.
juce::AudioBuffer<float> testSignal (int channels, double rate, double seconds)
{
    juce::AudioBuffer<float> audio (channels, (int) (rate * seconds));
    audio.clear();
    juce::Random random (97);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto t = i / rate;
            const auto burst = std::fmod (t, 0.4);
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 * (c + 1)) * t) * std::exp (-burst * 12.0);
            const auto noise = burst < 0.01 ? random.nextFloat() - 0.5f : 0.0f;
            audio.setSample (c, i, (float) (0.3 * tone) + 0.4f * noise);
        }
    return audio;
}

juce::AudioBuffer<float> readBack (const juce::File& file, double& rate)
{
    juce::AudioBuffer<float> audio;
    const auto result = morrowglass::readAudioFile (file, audio, rate);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return audio;
}

float normalised (const char* id, float value)
{
    const auto& spec = mgl::parameterTable[(size_t) mgl::parameterIndex (id)];
    return (value - spec.start) / (spec.end - spec.start);
}

void setPlain (juce::AudioPluginInstance& instance, const char* id, float value)
{
    const auto index = morrowglass::findParameterIndex (instance, id);
    ASSERT_GE (index, 0) << id;
    instance.getParameters()[index]->setValueNotifyingHost (normalised (id, value));
}

float peak (const juce::AudioBuffer<float>& audio, int start, int length)
{
    float p = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        p = juce::jmax (p, audio.getMagnitude (c, start, length));
    return p;
}

std::optional<float> stateValue (const juce::MemoryBlock& state, const char* id)
{
    return morrowglass::parameterValueInState (state, id);
}

using Values = std::vector<std::pair<const char*, float>>;

// The host's side of a render: its own instance, settings, layout and blocks
// over `length` samples of output, the input in memory as a whole. Empty if
// the plug-in could not be set up.
juce::AudioBuffer<float> hostedRender (const juce::AudioBuffer<float>& input, double rate, int blockSize, int hall,
                                       const Values& values, int length)
{
    auto loaded = morrowglass::loadPlugin (bundle(), rate, blockSize);
    EXPECT_TRUE (loaded) << loaded.error;
    if (! loaded)
        return {};

    auto& instance = *loaded.instance;
    const auto channels = input.getNumChannels();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance.setBusesLayout (layout));
    if (hall >= 0)
    {
        setPlain (instance, "verbAlgo", (float) (hall == 0 ? 1 : 0));
        setPlain (instance, "verbAlgo", (float) hall);
    }
    for (auto& [id, value] : values)
        setPlain (instance, id, value);
    instance.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        block.clear();
        for (int ch = 0; ch < channels; ++ch)
            if (start < input.getNumSamples())
                block.copyFrom (ch, 0, input, ch, start, juce::jmin (blockSize, input.getNumSamples() - start));
        instance.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, juce::jmin (blockSize, length - start));
    }
    instance.releaseResources();
    return output;
}
} // namespace

// What the command writes is what the hosted plug-in produces when a host
// applies the same settings before playing and sends the same blocks; the
// file ends where the output stays under -90 dBFS.
TEST (Render, OutputEqualsTheHostedPluginProcessingTheSameInput)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int block;
        int hall; // -1: none
        Values values;
    };
    const Case cases[] = {
        { "stereo, hall and values", 2, 44100.0, 256, 19, { { "decay", 3.2f }, { "mix", 35.0f } } },
        { "mono, defaults", 1, 48000.0, 512, -1, {} },
        { "stereo, odd block, pre-delay", 2, 96000.0, 1000, -1, { { "preDelay", 120.0f }, { "outputGain", -6.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scratch scratch;
        const auto input = testSignal (c.channels, c.rate, 1.3);
        ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], input, c.rate, true).wasOk());

        juce::StringArray args { "render", "@in.wav", "@out.wav", "--float", "--block", juce::String (c.block), "--plugin",
                                 bundle().getFullPathName() };
        if (c.hall >= 0)
            args.addArray ({ "--hall", juce::String (mgl::hallNames[(size_t) c.hall].data(), mgl::hallNames[(size_t) c.hall].size()) });
        for (auto& [id, value] : c.values)
            args.addArray ({ "--set", juce::String (id) + "=" + juce::String (value) });

        const auto run = runCli (args, scratch.directory);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("rendering [")) << "no progress bar when standard error is a pipe";

        double rate = 0.0;
        const auto rendered = readBack (scratch["out.wav"], rate);
        ASSERT_EQ (rate, c.rate);
        ASSERT_EQ (rendered.getNumChannels(), 2);
        ASSERT_GT (rendered.getNumSamples(), input.getNumSamples()) << "a tail follows the input";

        const auto extra = (int) (0.6 * c.rate);
        const auto reference = hostedRender (input, c.rate, c.block, c.hall, c.values, rendered.getNumSamples() + extra);
        ASSERT_EQ (reference.getNumSamples(), rendered.getNumSamples() + extra);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                ASSERT_EQ (rendered.getSample (ch, i), reference.getSample (ch, i)) << "channel " << ch << " sample " << i;

        const auto floor = juce::Decibels::decibelsToGain (morrowglass::tailFloorDb);
        EXPECT_GE (peak (rendered, rendered.getNumSamples() - 1, 1), floor) << "the file ends on its last sample above the floor";
        EXPECT_LT (peak (reference, rendered.getNumSamples(), extra), floor) << "nothing above the floor was cut off";
        EXPECT_GT (rendered.getRMSLevel (1, 0, rendered.getNumSamples()), 0.001f) << "both sides carry the signal";
    }
}

// A long input streams through the command: its peak memory stays under the
// bound the README states, far below what the input alone would take in
// memory (90 s of 48 kHz stereo as floats: 35 MB; the tool used to hold about
// four copies), and the file it writes is what the hosted plug-in gives for
// the whole input in one piece.
TEST (Render, ALongInputStreamsInBoundedMemoryToTheSameBits)
{
    constexpr double rate = 48000.0;
    constexpr long boundKilobytes = morrowglass::testing::renderMemoryBoundMegabytes * 1024;
    Scratch scratch;
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["long.wav"], testSignal (2, rate, 90.0), rate, false).wasOk());

    const juce::TemporaryFile log;
    const auto pid = morrowglass::testing::startCli ({ "render", "@long.wav", "@out.wav", "--float", "--set", "decay=1.5", "--plugin",
                                                       bundle().getFullPathName() },
                                                     scratch.directory, log.getFile());
    ASSERT_GT (pid, 0);
    const auto finished = morrowglass::testing::waitForCli (pid);
    ASSERT_EQ (finished.exitCode, 0) << log.getFile().loadFileAsString();
    EXPECT_LT (finished.peakKilobytes, boundKilobytes);

    double inputRate = 0.0;
    const auto input = readBack (scratch["long.wav"], inputRate); // as the 24-bit file gives it
    double rate2 = 0.0;
    const auto rendered = readBack (scratch["out.wav"], rate2);
    ASSERT_GT (rendered.getNumSamples(), input.getNumSamples());
    const auto reference = hostedRender (input, rate, 512, -1, { { "decay", 1.5f } }, rendered.getNumSamples());
    ASSERT_EQ (reference.getNumSamples(), rendered.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            ASSERT_EQ (rendered.getSample (ch, i), reference.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

// An interrupted render leaves nothing behind: neither its output nor the
// hidden file it was streaming into. The process still ends by the signal.
TEST (Render, AnInterruptedRenderLeavesNothingBehind)
{
    Scratch scratch;
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], testSignal (2, 48000.0, 60.0), 48000.0, false).wasOk());

    for (const int signal : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signal);
        const juce::TemporaryFile log;
        const auto pid = morrowglass::testing::startCli ({ "render", "@in.wav", "@out.wav", "--plugin", bundle().getFullPathName() },
                                                         scratch.directory, log.getFile());
        ASSERT_GT (pid, 0);

        // It is interrupted once the file it streams into exists.
        auto streaming = [&]
        {
            for (const auto& name : scratch.entries())
                if (name.startsWith (".out"))
                    return true;
            return false;
        };
        for (int wait = 0; wait < 6000 && ! streaming(); ++wait)
            juce::Thread::sleep (5);
        EXPECT_TRUE (streaming());
        ::kill (pid, signal);

        const auto finished = morrowglass::testing::waitForCli (pid);
        EXPECT_EQ (finished.signal, signal) << log.getFile().loadFileAsString();
        EXPECT_EQ (scratch.entries(), juce::StringArray ({ "in.wav" }));
    }
}

// One sound in both formats: the same input, settings and block size give the
// same bits through the LV2 bundle as through the VST3, and the same saved
// state. The settings reach an LV2 plug-in by another road (queued changes,
// then a state), so their order and the hall's full load are part of it.
TEST (Render, Lv2BundleRendersTheBitsOfTheVst3)
{
    Scratch scratch;
    const auto plugins = std::pair { bundle().getFullPathName(), lv2Bundle().getFullPathName() };

    // A state of a hall with edits, saved by the VST3, for the LV2 to load too.
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["short.wav"], testSignal (2, 48000.0, 0.1), 48000.0, true).wasOk());
    const auto saving = runCli ({ "render", "@short.wav", "@short-out.wav", "--hall", "Vocal Hall L", "--set", "colorWarmth=25",
                                  "--save-state", "@saved.state", "--plugin", plugins.first },
                                scratch.directory);
    ASSERT_EQ (saving.exitCode, 0) << saving.output;

    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int block;
        juce::StringArray options;
    };
    const Case cases[] = {
        { "stereo, hall and values", 2, 44100.0, 256, { "--hall", "Chaotic Hall M", "--set", "decay=3.2", "--set", "mix=35", "--set", "colorAir=40" } },
        { "mono, defaults", 1, 48000.0, 512, {} },
        { "odd block, cut filters, warmth, pre-delay", 2, 96000.0, 1000,
          { "--set", "inLoCut=300", "--set", "eqHiCut=5000", "--set", "colorWarmth=60", "--set", "preDelay=120" } },
        { "hall by value between other values", 2, 48000.0, 64, { "--set", "decay=9", "--set", "verbAlgo=5", "--set", "width=40" } },
        { "the hall a fresh instance holds", 2, 48000.0, 512, { "--hall", "Concert Hall L" } },
        { "saved state, then a hall", 2, 48000.0, 128, { "--load-state", "@saved.state", "--hall", "Palace S" } },
        { "saved state alone", 1, 44100.0, 300, { "--load-state", "@saved.state" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], testSignal (c.channels, c.rate, 0.8), c.rate, true).wasOk());

        for (const auto& [plugin, output, state] : { std::tuple { plugins.first, "@vst3.wav", "@vst3.state" },
                                                     std::tuple { plugins.second, "@lv2.wav", "@lv2.state" } })
        {
            juce::StringArray args { "render", "@in.wav", output, "--float", "--block", juce::String (c.block),
                                     "--save-state", state, "--plugin", plugin };
            args.addArray (c.options);
            const auto run = runCli (args, scratch.directory);
            ASSERT_EQ (run.exitCode, 0) << plugin << "\n" << run.output;
        }

        EXPECT_TRUE (scratch["lv2.wav"].hasIdenticalContentTo (scratch["vst3.wav"]));
        EXPECT_TRUE (scratch["lv2.state"].hasIdenticalContentTo (scratch["vst3.state"]));

        double rate = 0.0;
        const auto rendered = readBack (scratch["lv2.wav"], rate);
        EXPECT_GT (rendered.getRMSLevel (1, 0, rendered.getNumSamples()), 0.001f) << "the renders carry sound";
    }

    // The impulse response, which starts on the very first sample.
    for (const auto& [plugin, output] : { std::pair { plugins.first, "@vst3-ir.wav" }, std::pair { plugins.second, "@lv2-ir.wav" } })
    {
        const auto run = runCli ({ "ir", output, "--float", "--hall", "20", "--set", "inHiCut=9000", "--rate", "44100", "--plugin", plugin },
                                 scratch.directory);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }
    EXPECT_TRUE (scratch["lv2-ir.wav"].hasIdenticalContentTo (scratch["vst3-ir.wav"]));
}

// --set values take effect in the order given, also when one of them chooses
// a hall: what the hall writes replaces values set before it, in the render
// as in its saved state. (The host queues each value it sets and sends it
// again with the first block; undelivered, a value set before the hall came
// back over the hall's.)
TEST (Render, ValuesTakeEffectInTheOrderGivenWhenOneOfThemChoosesAHall)
{
    Scratch scratch;
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], testSignal (2, 48000.0, 0.5), 48000.0, true).wasOk());

    struct Case
    {
        juce::StringArray options, equivalent;
    };
    const Case cases[] = { { { "--set", "decay=9", "--set", "verbAlgo=5" }, { "--hall", "5" } },
                           { { "--set", "verbAlgo=5", "--set", "decay=9" }, { "--hall", "5", "--set", "decay=9" } },
                           { { "--set", "inLoCut=400", "--set", "verbAlgo=16", "--set", "mix=50" }, { "--hall", "16", "--set", "mix=50" } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        for (const auto& [options, output] : { std::pair { c.options, "@given.wav" }, std::pair { c.equivalent, "@equivalent.wav" } })
        {
            juce::StringArray args { "render", "@in.wav", output, "--float", "--plugin", bundle().getFullPathName() };
            args.addArray (options);
            const auto run = runCli (args, scratch.directory);
            ASSERT_EQ (run.exitCode, 0) << run.output;
        }

        EXPECT_TRUE (scratch["given.wav"].hasIdenticalContentTo (scratch["equivalent.wav"]));
    }
}

TEST (Render, ChoosingAHallLoadsItsValuesEvenWhenTheInstanceAlreadyHoldsIt)
{
    struct Case
    {
        const char* hall;
        float decay, roomSize, preDelay;
    };
    // Concert Hall L is what a fresh instance's hall parameter already holds,
    // while its other parameters hold the defaults (decay 2.5).
    const Case cases[] = { { "Concert Hall L", 4.0f, 90.0f, 5.0f },
                           { "bright hall s", 1.6f, 55.0f, 8.0f },
                           { "Cathedral L", 6.8f, 100.0f, 12.0f },
                           { "10", 3.1f, 75.0f, 30.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hall);
        morrowglass::RenderSettings settings;
        ASSERT_TRUE (morrowglass::parseHall (c.hall, settings.hall).wasOk());
        auto loaded = morrowglass::loadPlugin (bundle());
        ASSERT_TRUE (loaded) << loaded.error;
        ASSERT_TRUE (morrowglass::applySettings (*loaded.instance, settings).wasOk());
        juce::MemoryBlock state;
        ASSERT_TRUE (morrowglass::readPluginState (*loaded.instance, state).wasOk());

        EXPECT_EQ (stateValue (state, "verbAlgo").value_or (-1.0f), (float) settings.hall);
        EXPECT_NEAR (stateValue (state, "decay").value_or (-1.0f), c.decay, 1e-4f);
        EXPECT_NEAR (stateValue (state, "roomSize").value_or (-1.0f), c.roomSize, 1e-3f);
        EXPECT_NEAR (stateValue (state, "preDelay").value_or (-1.0f), c.preDelay, 1e-3f);
    }
}

// The command's own --save-state file, unwrapped from the host's component
// state, shows the hall's values; values given with --set come after it.
TEST (Render, CommandLineHallAndValuesReachTheSavedState)
{
    Scratch scratch;
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], testSignal (2, 48000.0, 0.2), 48000.0, false).wasOk());

    struct Case
    {
        juce::StringArray extra;
        float decay, mix;
    };
    const Case cases[] = { { { "--hall", "Concert Hall L" }, 4.0f, 100.0f },
                           { { "--hall", "Concert Hall L", "--set", "decay=3.2", "--set", "mix=35" }, 3.2f, 35.0f },
                           { { "--set", "decay=3.2", "--hall", "2" }, 3.2f, 100.0f }, // the hall first, whatever the order given
                           { {}, 2.5f, 100.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extra.joinIntoString (" "));
        juce::StringArray args { "render", "@in.wav", "@out.wav", "--save-state", "@state.bin", "--plugin", bundle().getFullPathName() };
        args.addArray (c.extra);
        const auto run = runCli (args, scratch.directory);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::MemoryBlock state;
        ASSERT_TRUE (scratch["state.bin"].loadFileAsData (state));
        ASSERT_TRUE (morrowglass::isPluginStateBlock (state));
        EXPECT_EQ (juce::String (static_cast<const char*> (state.getData()), 4), "VC2!");
        EXPECT_NEAR (stateValue (state, "decay").value_or (-1.0f), c.decay, 1e-4f);
        EXPECT_NEAR (stateValue (state, "mix").value_or (-1.0f), c.mix, 1e-3f);
    }
}

TEST (Render, HallNamesAndIndicesAgreeWithTheAlgorithmList)
{
    auto loaded = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (loaded) << loaded.error;
    auto& instance = *loaded.instance;
    auto* algo = instance.getParameters()[morrowglass::findParameterIndex (instance, "verbAlgo")];

    for (int i = 0; i < (int) mgl::hallNames.size(); ++i)
    {
        const juce::String name (mgl::hallNames[(size_t) i].data(), mgl::hallNames[(size_t) i].size());
        SCOPED_TRACE (name);
        int byName = -1, byIndex = -1, byUpperCase = -1;
        ASSERT_TRUE (morrowglass::parseHall (name, byName).wasOk());
        ASSERT_TRUE (morrowglass::parseHall (juce::String (i), byIndex).wasOk());
        ASSERT_TRUE (morrowglass::parseHall (name.toUpperCase(), byUpperCase).wasOk());
        EXPECT_EQ (byName, i);
        EXPECT_EQ (byIndex, i);
        EXPECT_EQ (byUpperCase, i);

        // The plug-in's own list, as a host shows it, after the tool chose the hall.
        morrowglass::RenderSettings settings;
        settings.hall = byName;
        ASSERT_TRUE (morrowglass::applySettings (instance, settings).wasOk());
        EXPECT_EQ (algo->getCurrentValueAsText(), name);
        juce::MemoryBlock state;
        ASSERT_TRUE (morrowglass::readPluginState (instance, state).wasOk());
        EXPECT_EQ (stateValue (state, "verbAlgo").value_or (-1.0f), (float) i);
    }

    for (const char* unknown : { "24", "-1", "Concert Hall", "Cathedral XL", "", "2.0" })
    {
        int index = -1;
        EXPECT_TRUE (morrowglass::parseHall (unknown, index).failed()) << unknown;
    }
}

// The tool's wrapping of a plug-in block is byte for byte the component state
// the plug-in's own VST3 wrapper writes, and unwrapping gives the block back.
TEST (Render, StateBlocksWrapAsThePluginsWrapperDoes)
{
    auto loaded = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (loaded) << loaded.error;
    auto& instance = *loaded.instance;
    setPlain (instance, "decay", 7.5f);

    juce::MemoryBlock hostData;
    instance.getStateInformation (hostData);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostData.getData(), (int) hostData.getSize());
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock componentState;
    ASSERT_TRUE (componentState.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText().trim()));

    const auto block = morrowglass::pluginBlockFromComponentState (componentState);
    ASSERT_TRUE (morrowglass::isPluginStateBlock (block));
    EXPECT_LT (block.getSize(), componentState.getSize()) << "the wrapper's trailer is removed";
    EXPECT_NEAR (stateValue (block, "decay").value_or (-1.0f), 7.5f, 1e-4f);
    EXPECT_EQ (morrowglass::componentStateFromPluginBlock (block), componentState);

    // A block written back into a fresh instance restores its values.
    auto fresh = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (fresh) << fresh.error;
    ASSERT_TRUE (morrowglass::writePluginState (*fresh.instance, block).wasOk());
    juce::MemoryBlock restored;
    ASSERT_TRUE (morrowglass::readPluginState (*fresh.instance, restored).wasOk());
    EXPECT_NEAR (stateValue (restored, "decay").value_or (-1.0f), 7.5f, 1e-4f);
    const auto decayIndex = morrowglass::findParameterIndex (*fresh.instance, "decay");
    EXPECT_NEAR (fresh.instance->getParameters()[decayIndex]->getValue(), normalised ("decay", 7.5f), 1e-6f)
        << "the host's view of the parameter follows the restored state";

    // The host's whole state is accepted as a state file too.
    Scratch scratch;
    ASSERT_TRUE (scratch["host.state"].replaceWithData (hostData.getData(), hostData.getSize()));
    juce::MemoryBlock fromHostFile;
    ASSERT_TRUE (morrowglass::readStateFile (scratch["host.state"], fromHostFile).wasOk());
    EXPECT_EQ (fromHostFile, block);
}

// Loading a saved state reproduces the render that saved it; a hall given
// with it is applied after the state.
TEST (Render, ASavedStateReproducesTheRenderThatSavedIt)
{
    Scratch scratch;
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], testSignal (2, 48000.0, 0.5), 48000.0, true).wasOk());
    const auto plugin = bundle().getFullPathName();

    auto first = runCli ({ "render", "@in.wav", "@a.wav", "--float", "--hall", "Palace M", "--set", "width=40", "--set",
                           "colorWarmth=30", "--save-state", "@palace.state", "--plugin", plugin },
                         scratch.directory);
    ASSERT_EQ (first.exitCode, 0) << first.output;
    auto second = runCli ({ "render", "@in.wav", "@b.wav", "--float", "--load-state", "@palace.state", "--plugin", plugin },
                          scratch.directory);
    ASSERT_EQ (second.exitCode, 0) << second.output;

    double rate = 0.0;
    const auto a = readBack (scratch["a.wav"], rate);
    const auto b = readBack (scratch["b.wav"], rate);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << ":" << i;

    morrowglass::RenderSettings settings;
    ASSERT_TRUE (morrowglass::readStateFile (scratch["palace.state"], settings.state.emplace()).wasOk());
    settings.hall = 0;
    morrowglass::RenderResult result;
    ASSERT_TRUE (morrowglass::render (bundle(), morrowglass::unitImpulse(), 48000.0, settings, result).wasOk());
    EXPECT_NEAR (stateValue (result.state, "decay").value_or (-1.0f), 1.8f, 1e-4f) << "Concert Hall S over the state";
    EXPECT_NEAR (stateValue (result.state, "colorWarmth").value_or (-1.0f), 30.0f, 1e-3f) << "what the hall leaves alone stays";
}

// The analysis itself, on decays whose reverberation time is known: noise
// under an exponential envelope that falls 60 dB in `rt60` seconds.
TEST (Ir, AnalysisMeasuresTheReverberationTimeOfAKnownDecay)
{
    constexpr double rate = 48000.0;
    for (double rt60 : { 0.6, 2.5, 7.0 })
    {
        SCOPED_TRACE (rt60);
        juce::AudioBuffer<float> decay (2, (int) (rate * rt60 * 1.6));
        juce::Random random (5 + (int) (rt60 * 10.0));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < decay.getNumSamples(); ++i)
                decay.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (float) std::pow (10.0, -3.0 * (i / rate) / rt60));

        const auto analysis = morrowglass::analyseImpulse (decay, rate);
        ASSERT_EQ (analysis.bands.size(), morrowglass::octaveCentres().size());
        EXPECT_NEAR (analysis.broadband.rt60FromT20, rt60, 0.03 * rt60);
        // A narrow low band holds few independent cycles of the noise within
        // the fitting window, so its estimate scatters more.
        for (const auto& band : analysis.bands)
        {
            const auto tolerance = (band.centreHz < 500.0 ? 0.12 : 0.06) * rt60;
            EXPECT_NEAR (band.rt60FromT20, rt60, tolerance) << band.centreHz << " Hz";
            EXPECT_NEAR (band.rt60FromT30, rt60, tolerance) << band.centreHz << " Hz";
        }
    }
}

// The hall's measured reverberation time follows its decay setting in the
// middle bands, where the decay control is defined.
TEST (Ir, MeasuredRt60FollowsTheDecaySettingInTheMidBands)
{
    struct Case
    {
        const char* set;
        float decay;
    };
    for (const auto& c : { Case { nullptr, 2.5f }, Case { "decay=1.2", 1.2f }, Case { "decay=5", 5.0f } })
    {
        SCOPED_TRACE (c.decay);
        morrowglass::RenderSettings settings;
        // As the ir command measures: the impulse after the glides that
        // follow preparation (both sides start at a 20 kHz low cut).
        settings.preRollSeconds = morrowglass::settlingSeconds;
        if (c.set != nullptr)
            ASSERT_TRUE (morrowglass::parseSetting (c.set, settings.values.emplace_back()).wasOk());
        morrowglass::RenderResult result;
        ASSERT_TRUE (morrowglass::render (bundle(), morrowglass::unitImpulse(), 48000.0, settings, result).wasOk());
        const auto analysis = morrowglass::analyseImpulse (result.audio, 48000.0);

        for (const auto& band : analysis.bands)
            if (band.centreHz >= 500.0 && band.centreHz <= 2000.0)
                EXPECT_NEAR (band.rt60FromT20, c.decay, 0.2 * c.decay) << band.centreHz << " Hz";
    }
}

TEST (Ir, CommandWritesTheResponseAndItsPictureAndPrintsTheTable)
{
    Scratch scratch;
    const auto run = runCli ({ "ir", "@hall.wav", "--png", "@hall.png", "--hall", "Vocal Hall M", "--plugin", bundle().getFullPathName() },
                             scratch.directory);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const char* row : { "RT60 (T20)", "125 Hz", "1 kHz", "8 kHz", "broadband" })
        EXPECT_TRUE (run.output.contains (row)) << row << "\n" << run.output;

    double rate = 0.0;
    const auto response = readBack (scratch["hall.wav"], rate);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_GT (response.getNumSamples(), 48000 / 2);

    const auto picture = juce::ImageFileFormat::loadFrom (scratch["hall.png"]);
    ASSERT_TRUE (picture.isValid());
    EXPECT_GE (picture.getWidth(), 1000);
    EXPECT_EQ (scratch.entries(), juce::StringArray ({ "hall.png", "hall.wav" })) << "no temporary files stay behind";
}

// Every refusal: a non-zero exit (2 for mistakes on the command line, 1 for
// files and the plug-in), a message saying what is wrong, and no file written
// or changed (nor a temporary one left behind).
TEST (Render, RefusalsExitNonZeroWithTheirMessageAndWriteNothing)
{
    Scratch scratch;
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], testSignal (2, 48000.0, 0.2), 48000.0, false).wasOk());
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["six.wav"], testSignal (6, 48000.0, 0.1), 48000.0, false).wasOk());
    ASSERT_TRUE (scratch["notes.wav"].replaceWithText ("these are notes, not audio"));
    juce::MemoryOutputStream flac;
    flac << "fLaC";
    flac.writeRepeatedByte (0x42, 200);
    ASSERT_TRUE (scratch["in.flac"].replaceWithData (flac.getData(), flac.getDataSize()));
    ASSERT_TRUE (scratch["bad.state"].replaceWithText ("<PARAMETERS/>"));
    ASSERT_TRUE (scratch["folder"].createDirectory());
    ASSERT_TRUE (scratch["in.wav"].createSymbolicLink (scratch["link-to-in.wav"], false));
    ASSERT_TRUE (scratch["in.wav"].copyFileTo (scratch["old.wav"]));
    {
        // A valid state to load, saved by a render.
        const auto saved = runCli ({ "render", "@in.wav", "@old.wav", "--save-state", "@good.state", "--plugin",
                                     bundle().getFullPathName() }, scratch.directory);
        ASSERT_EQ (saved.exitCode, 0) << saved.output;
    }
    const auto before = scratch.entriesWithContent();
    const auto plugin = bundle().getFullPathName();

    constexpr int usage = 2, failure = 1;
    struct Case
    {
        juce::StringArray args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        { { "render", "@missing.wav", "@out.wav" }, failure, "no such file" },
        { { "render", "@folder", "@out.wav" }, failure, "is a directory" },
        { { "render", "@notes.wav", "@out.wav" }, failure, "unsupported or damaged audio file" },
        { { "render", "@in.flac", "@out.wav" }, failure, "unsupported or damaged audio file" },
        { { "render", "@six.wav", "@out.wav" }, failure, "only mono and stereo" },
        { { "render", "@in.wav", "@out.wav", "--hall", "Ballroom" }, usage, "unknown hall \"Ballroom\"" },
        { { "render", "@in.wav", "@out.wav", "--hall", "24" }, usage, "index from 0 to 23" },
        { { "render", "@in.wav", "@out.wav", "--set", "reverbTime=2" }, usage, "unknown parameter ID \"reverbTime\"" },
        { { "render", "@in.wav", "@out.wav", "--set", "decay=25" }, usage, "out of range 0.1 to 20" },
        { { "render", "@in.wav", "@out.wav", "--set", "mix=-1" }, usage, "out of range 0 to 100" },
        { { "render", "@in.wav", "@out.wav", "--set", "mix=lots" }, usage, "is not a number" },
        { { "render", "@in.wav", "@out.wav", "--set", "verbAlgo=2.5" }, usage, "whole number" },
        { { "render", "@in.wav", "@out.wav", "--load-state", "@bad.state" }, failure, "is not a Morrowglass state file" },
        { { "render", "@in.wav", "@out.wav", "--load-state", "@none.state" }, failure, "no such state file" },
        { { "render", "@in.wav", "@no/such/dir/out.wav" }, failure, "no such directory" },
        { { "render", "@in.wav", "@folder" }, failure, "it is a directory" },
        { { "render", "@in.wav", "@out.wav", "--save-state", "@no/dir/s.state" }, failure, "no such directory" },
        { { "render", "@in.wav", "@out.wav", "--block", "0" }, usage, "--block takes a whole number" },
        { { "render", "@in.wav", "@out.wav", "--plugin", "@nothing.vst3" }, failure, "no such plug-in bundle" },
        { { "ir", "@out.wav", "--png", "@no/such/dir/out.png" }, failure, "no such directory" },
        { { "ir", "@out.wav", "--set", "decay=0" }, usage, "out of range 0.1 to 20" },
        { { "render", "@in.wav" }, usage, "needs an input file and an output file" },
        // Formats the tool does not write, under their own names.
        { { "render", "@in.wav", "@out.flac" }, usage, "out.flac: the tool writes WAV files only" },
        { { "render", "@in.wav", "@out.aif" }, usage, "out.aif: the tool writes WAV files only" },
        { { "render", "@in.wav", "@out" }, usage, "out: the tool writes WAV files only" },
        { { "ir", "@out.wav", "--png", "@out.jpg" }, usage, "out.jpg: the picture is a PNG file" },
        { { "make-demo", "@demo.ogg" }, usage, "demo.ogg: the tool writes WAV files only" },
        // Outputs that are an input or another output, however they are spelled.
        { { "render", "@in.wav", "@in.wav" }, usage, "is the input" },
        { { "render", "@in.wav", "@link-to-in.wav" }, usage, "is the input" },
        { { "render", "@in.wav", "@old.wav", "--save-state", "@folder/../old.wav" }, usage, "the output and --save-state are the same file" },
        { { "render", "@in.wav", "@new.wav", "--save-state", "@new.wav" }, usage, "the output and --save-state are the same file" },
        { { "render", "@in.wav", "@out.wav", "--load-state", "@good.state", "--save-state", "@good.state" }, usage, "is --load-state" },
        { { "ir", "@ir.wav", "--save-state", "@ir.wav" }, usage, "the output and --save-state are the same file" },
        { { "ir", "@ir.wav", "--save-state", "@ir.png" }, usage, "--png and --save-state are the same file" },
        { { "ir", "@old.wav", "--load-state", "@good.state", "--save-state", "@good.state" }, usage, "is --load-state" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        auto args = c.args;
        if (! args.contains ("--plugin") && args[0] != "make-demo")
            args.addArray ({ "--plugin", plugin });
        const auto run = runCli (args, scratch.directory);
        EXPECT_EQ (run.exitCode, c.status) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_EQ (scratch.entriesWithContent(), before) << "nothing written or changed";
    }
}
