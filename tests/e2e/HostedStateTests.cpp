// Project data reaching the hosted bundle's component, as a DAW delivers it
// when a session or preset loads. The framework's VST3 wrapper splits its own
// private trailer ([int64 0][private tree][int64 size]["JUCEPrivateData"]) off
// the end of the block before our code sees the rest, so damaged or hostile
// trailers are driven through the real bundle, not the processor alone.
#include "../support/HostileStateBlocks.h"
#include "CommandLineSupport.h"
#include "Vst3MemoryStream.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "host/Render.h"
#include "host/StateFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using morrowglass::testing::componentOf;
using morrowglass::testing::Vst3MemoryStream;
using Bytes = std::vector<char>;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
const std::string marker = "JUCEPrivateData";

juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

std::unique_ptr<juce::AudioPluginInstance> load()
{
    auto loaded = morrowglass::loadPlugin (bundle(), sampleRate, blockSize);
    EXPECT_TRUE (loaded) << loaded.error;
    if (loaded)
        loaded.instance->prepareToPlay (sampleRate, blockSize);
    return std::move (loaded.instance);
}

void set (juce::AudioPluginInstance& instance, const char* id, float normalised)
{
    const auto index = morrowglass::findParameterIndex (instance, id);
    ASSERT_GE (index, 0) << id;
    instance.getParameters()[index]->setValueNotifyingHost (normalised);
}

// Parameter changes reach the component with the next processed block, as in a host.
void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

// An instance whose parameters are away from their defaults, so that a
// restore that resets anything shows.
std::unique_ptr<juce::AudioPluginInstance> loadConfigured (float decay, float mix, float hiCut, bool bypass)
{
    auto instance = load();
    if (instance == nullptr)
        return instance;
    set (*instance, "decay", decay);
    set (*instance, "mix", mix);
    set (*instance, "eqHiCut", hiCut);
    instance->getBypassParameter()->setValueNotifyingHost (bypass ? 1.0f : 0.0f);
    processOneBlock (*instance);
    return instance;
}

Bytes componentState (juce::AudioPluginInstance& instance)
{
    Vst3MemoryStream stream;
    auto* component = componentOf (instance);
    EXPECT_NE (component, nullptr);
    if (component != nullptr)
    {
        EXPECT_EQ (component->getState (&stream), Steinberg::kResultOk);
    }
    return stream.data();
}

std::vector<float> hostedValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;
    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());
    return values;
}

// Values set by the host come back through the plug-in's stored text, so a
// restored value may differ in the last bits.
void expectSameValues (juce::AudioPluginInstance& instance, const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5f) << instance.getParameters()[(int) i]->getName (64);
}

Bytes littleEndian64 (std::uint64_t value)
{
    Bytes bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
    return bytes;
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes text (const std::string& s) { return Bytes (s.begin(), s.end()); }

// 40 filler bytes, a stored private-data size and the marker: the shape the
// wrapper looks for, with nothing valid in front of it.
Bytes fillerWithSize (std::uint64_t storedSize) { return Bytes (40, 'x') + littleEndian64 (storedSize) + text (marker); }

Bytes randomBytes (int seed, int size)
{
    juce::Random random (seed);
    Bytes bytes ((size_t) size);
    for (auto& b : bytes)
        b = (char) random.nextInt (256);
    return bytes;
}

// A well-formed trailer around hand-made private-tree bytes.
Bytes withPrivateTree (const Bytes& tree)
{
    return Bytes (40, 'x') + littleEndian64 (0) + tree + littleEndian64 (tree.size()) + text (marker);
}

// A trailer the framework wrote, taken apart.
struct Trailer
{
    size_t pluginStateSize, privateStart, privateSize;
};

Trailer splitTrailer (const Bytes& state)
{
    const auto n = state.size();
    EXPECT_GE (n, marker.size() + 16);
    EXPECT_EQ (std::string (state.end() - (long) marker.size(), state.end()), marker);
    std::uint64_t privateSize = 0;
    for (int i = 7; i >= 0; --i)
        privateSize = (privateSize << 8) | (unsigned char) state[n - marker.size() - 8 + (size_t) i];
    const auto privateStart = n - marker.size() - 8 - (size_t) privateSize;
    return { privateStart - 8, privateStart, (size_t) privateSize };
}

Bytes pluginPart (const Bytes& state) { return Bytes (state.begin(), state.begin() + (long) splitTrailer (state).pluginStateSize); }

Bytes privatePart (const Bytes& state)
{
    const auto t = splitTrailer (state);
    return Bytes (state.begin() + (long) t.privateStart, state.begin() + (long) (t.privateStart + t.privateSize));
}

// A saved state whose parameters differ from loadConfigured's first set.
Bytes otherValidState()
{
    auto source = loadConfigured (0.8f, 0.3f, 0.6f, false);
    return source != nullptr ? componentState (*source) : Bytes();
}

Bytes withSizeField (Bytes state, std::uint64_t storedSize)
{
    const auto field = littleEndian64 (storedSize);
    std::copy (field.begin(), field.end(), state.end() - (long) marker.size() - 8);
    return state;
}

Bytes withoutLastByte (Bytes state)
{
    state.pop_back();
    return state;
}

Bytes withPrivateBytesScrambled (Bytes state)
{
    const auto t = splitTrailer (state);
    const auto noise = randomBytes (99, (int) t.privateSize);
    std::copy (noise.begin(), noise.end(), state.begin() + (long) t.privateStart);
    return state;
}

enum class Expect
{
    unchanged,         // nothing valid inside: every parameter and the bypass state stay
    pluginStateLoaded, // our state block is intact: its parameters load, the bypass state stays
};

struct Crafted
{
    std::string what;
    Bytes block;
    Expect expect;
};

std::vector<Crafted> craftedStates()
{
    // A ValueTree stream: the type name, then compressed-int counts of properties
    // (each a name and a var: size, type marker, value) and children.
    const auto tree = [] (const std::string& type, const Bytes& body) { return text (type) + Bytes { 0 } + body; };
    const Bytes hugeCount { 4, '\xff', '\xff', '\xff', '\x7f' }; // compressed int 2^31 - 1

    std::vector<Crafted> cases = {
        { "63 bytes, stored size 0x7fffffff00", fillerWithSize (0x7fffffff00ull), Expect::unchanged },
        { "stored size 100, larger than the block", fillerWithSize (100), Expect::unchanged },
        { "stored size 0", fillerWithSize (0), Expect::unchanged },
        { "stored size 1", fillerWithSize (1), Expect::unchanged },
        { "stored size 32: the trailer fills the block exactly", fillerWithSize (32), Expect::unchanged },
        { "stored size 33: one byte more than the block holds", fillerWithSize (33), Expect::unchanged },
        { "stored size 2^63", fillerWithSize (1ull << 63), Expect::unchanged },
        { "stored size -1", fillerWithSize (~0ull), Expect::unchanged },
        { "size field and marker only, no room for the leading zero", littleEndian64 (0) + text (marker), Expect::unchanged },
        { "the marker alone", text (marker), Expect::unchanged },
        { "marker cut short", Bytes (40, 'x') + littleEndian64 (100) + text (marker.substr (0, marker.size() - 1)), Expect::unchanged },
        { "a single byte", Bytes { 'J' }, Expect::unchanged },
        { "private tree of another type", withPrivateTree (tree ("Other", Bytes { 0, 0 })), Expect::unchanged },
        { "private tree claiming 2^31-1 properties", withPrivateTree (tree (marker, hugeCount)), Expect::unchanged },
        { "private tree claiming 2^31-1 children", withPrivateTree (tree (marker, Bytes { 0 } + hugeCount)), Expect::unchanged },
        { "private tree with an array claiming 2^31-1 elements",
          withPrivateTree (tree (marker, Bytes { 1, 1 } + text ("Other") + Bytes { 0, 1, 5, 7 } + hugeCount)), Expect::unchanged },
        { "private section larger than 64 KiB", withPrivateTree (Bytes (65 * 1024, 'p')), Expect::unchanged },
    };

    for (int seed = 1; seed <= 12; ++seed)
        cases.push_back ({ "random bytes ending in the marker, seed " + std::to_string (seed),
                           randomBytes (seed, 64 + 37 * seed) + text (marker), Expect::unchanged });

    const auto valid = otherValidState();
    cases.push_back ({ "valid state, trailer size field 2^63", withSizeField (valid, 1ull << 63), Expect::pluginStateLoaded });
    cases.push_back ({ "valid state, trailer size field -1", withSizeField (valid, ~0ull), Expect::pluginStateLoaded });
    cases.push_back ({ "valid state, trailer size field 0x7fffffff00", withSizeField (valid, 0x7fffffff00ull), Expect::pluginStateLoaded });
    cases.push_back ({ "valid state, marker cut short", withoutLastByte (valid), Expect::pluginStateLoaded });
    cases.push_back ({ "valid state, private bytes scrambled", withPrivateBytesScrambled (valid), Expect::pluginStateLoaded });
    return cases;
}

juce::MemoryBlock hostProjectData (const Bytes& componentBlock)
{
    // What a host stores for a VST3 plug-in: the component's block, base64 in XML.
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (componentBlock.data(), componentBlock.size()).toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (xml, data);
    return data;
}
} // namespace

TEST (HostedState, CraftedComponentStatesNeverCrashAndChangeNothingInvalid)
{
    const auto valid = otherValidState();
    ASSERT_FALSE (valid.empty());

    for (const auto& crafted : craftedStates())
    {
        // Hosts differ: some streams report their size, some must be read to the end.
        for (const bool sizedStream : { true, false })
        {
            SCOPED_TRACE (crafted.what + (sizedStream ? " (sized stream)" : " (unsized stream)"));
            auto instance = loadConfigured (0.2f, 0.7f, 0.4f, true);
            ASSERT_NE (instance, nullptr);
            const auto before = componentState (*instance);

            auto* component = componentOf (*instance);
            ASSERT_NE (component, nullptr);
            Vst3MemoryStream stream (crafted.block, sizedStream);
            component->setState (&stream);
            const auto after = componentState (*instance);

            if (crafted.expect == Expect::unchanged)
            {
                EXPECT_EQ (after, before);
            }
            else
            {
                EXPECT_EQ (pluginPart (after), pluginPart (valid)) << "our block was intact and loads";
                EXPECT_EQ (privatePart (after), privatePart (before)) << "the damaged trailer leaves bypass alone";
            }
        }
    }
}

TEST (HostedState, CraftedStatesInHostProjectDataKeepTheHostedParameters)
{
    auto source = loadConfigured (0.8f, 0.3f, 0.6f, false);
    ASSERT_NE (source, nullptr);
    const auto validValues = hostedValues (*source);
    const auto bypassIndex = source->getBypassParameter()->getParameterIndex();
    ASSERT_GE (bypassIndex, 0);

    for (const auto& crafted : craftedStates())
    {
        SCOPED_TRACE (crafted.what);
        auto instance = loadConfigured (0.2f, 0.7f, 0.4f, true);
        ASSERT_NE (instance, nullptr);
        const auto before = hostedValues (*instance);

        const auto data = hostProjectData (crafted.block);
        instance->setStateInformation (data.getData(), (int) data.getSize());
        auto expected = crafted.expect == Expect::unchanged ? before : validValues;
        expected[(size_t) bypassIndex] = before[(size_t) bypassIndex];
        expectSameValues (*instance, hostedValues (*instance), expected);
        EXPECT_GE (instance->getBypassParameter()->getValue(), 0.5f);
    }
}

TEST (HostedState, SaveAndRestoreThroughTheHostCarriesParametersAndTheFrameworksBypass)
{
    for (const bool bypass : { true, false })
    {
        SCOPED_TRACE (bypass ? "bypassed" : "not bypassed");
        auto source = loadConfigured (0.65f, 0.45f, 0.3f, bypass);
        ASSERT_NE (source, nullptr);

        juce::MemoryBlock saved;
        source->getStateInformation (saved);

        // Into an instance whose bypass state is the opposite, so the restore must set it.
        auto restored = loadConfigured (0.1f, 0.9f, 0.9f, ! bypass);
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_EQ (restored->getBypassParameter()->getValue() >= 0.5f, bypass);
        expectSameValues (*restored, hostedValues (*restored), hostedValues (*source));
        EXPECT_EQ (componentState (*restored), componentState (*source));

        // The restored instance still processes: the bypass state reached the component.
        processOneBlock (*restored);
        EXPECT_EQ (componentState (*restored), componentState (*source));
    }
}

// The same damaged and hostile data given to the command-line tool as a state
// file: the plug-in's own block alone, inside a host's state, or a crafted
// component state inside a host's state. The tool reads any of them at once
// (no hang) and refuses, in one line and writing nothing, every one the
// plug-in would not take.
TEST (HostedState, TheToolRefusesHostileStateFilesAtOnce)
{
    morrowglass::testing::Scratch scratch;
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    ASSERT_TRUE (morrowglass::writeWavFile (scratch["in.wav"], silence, sampleRate, false).wasOk());

    auto source = loadConfigured (0.8f, 0.3f, 0.6f, false);
    ASSERT_NE (source, nullptr);
    const auto validComponent = componentState (*source);
    const auto validBlock = morrowglass::pluginBlockFromComponentState (juce::MemoryBlock (validComponent.data(), validComponent.size()));
    ASSERT_TRUE (morrowglass::isPluginStateBlock (validBlock));

    struct StateFile
    {
        std::string what;
        juce::MemoryBlock data;
        bool mustBeRefused;
    };
    std::vector<StateFile> files;
    for (const auto& [what, block] : testsupport::hostileStateBlocks (validBlock))
    {
        files.push_back ({ what, block, true });
        const auto component = morrowglass::componentStateFromPluginBlock (block);
        files.push_back ({ what + ", inside a host's state",
                           hostProjectData (Bytes (static_cast<const char*> (component.getData()),
                                                   static_cast<const char*> (component.getData()) + component.getSize())),
                           true });
    }
    for (const auto& crafted : craftedStates())
        files.push_back ({ "component state: " + crafted.what + ", inside a host's state", hostProjectData (crafted.block),
                           crafted.expect == Expect::unchanged });

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.what);
        ASSERT_TRUE (scratch["hostile.state"].replaceWithData (file.data.getData(), file.data.getSize()));
        const auto before = scratch.entriesWithContent();

        const auto run = morrowglass::testing::runCli ({ "render", "@in.wav", "@out.wav", "--load-state", "@hostile.state",
                                                         "--save-state", "@used.state", "--plugin", bundle().getFullPathName() },
                                                       scratch.directory, 20000);
        ASSERT_FALSE (run.timedOut) << "the tool hangs on this state file";

        if (run.exitCode == 0 && ! file.mustBeRefused)
        {
            // Our block was intact: the render ran with its values.
            juce::MemoryBlock used;
            ASSERT_TRUE (scratch["used.state"].loadFileAsData (used));
            for (const char* id : { "decay", "mix", "eqHiCut" })
                EXPECT_EQ (morrowglass::parameterValueInState (used, id), morrowglass::parameterValueInState (validBlock, id)) << id;
            ASSERT_TRUE (scratch["out.wav"].deleteFile() && scratch["used.state"].deleteFile());
            continue;
        }

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("hostile.state is not a Morrowglass state file")) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (scratch.entriesWithContent(), before) << "nothing written";
    }
}
