#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// State files hold the plug-in's own state block (what its
// getStateInformation writes: "VC2!", a length, the parameters as XML). A
// host never sees that block directly. The plug-in's VST3 wrapper stores it
// as the component state, followed by a trailer of its own, and the
// framework's VST3 hosting keeps the component state base64-encoded inside an
// XML element; the LV2 wrapper stores it as a property of an LV2 state
// (Lv2State.h). These helpers peel those layers off and put them back.
namespace morrowglass
{
// The XML inside a complete binary XML block ("VC2!", a length that matches the
// size, the text, a zero byte), or nullptr when the block is incomplete or its
// text is unsafe to parse or does not parse. Both the plug-in's block and the
// host's state are in this format.
std::unique_ptr<juce::XmlElement> parseBinaryXml (const juce::MemoryBlock& block);

// Whether `block` is a complete state block of our plug-in: the magic number,
// a positive length that matches the size, and the terminating zero.
bool isPluginStateBlock (const juce::MemoryBlock& block);

// The plug-in's block inside a VST3 component state, i.e. the component state
// without the wrapper's private-data trailer (when there is one).
juce::MemoryBlock pluginBlockFromComponentState (const juce::MemoryBlock& componentState);

// The component state the wrapper itself would write for `block`: the block,
// then the trailer carrying the wrapper's bypass flag (off).
juce::MemoryBlock componentStateFromPluginBlock (const juce::MemoryBlock& block);

// The plug-in's block as the hosted instance reports it now.
juce::Result readPluginState (juce::AudioPluginInstance& instance, juce::MemoryBlock& block);

// Restores the hosted instance from a plug-in block, through the same
// component-state path a DAW uses when it reopens a project.
juce::Result writePluginState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block);

// The value a plug-in block stores for one of our parameter IDs, if any.
std::optional<float> parameterValueInState (const juce::MemoryBlock& block, const juce::String& id);

// The block with the parameter `id` holding `value` (in its own units), written
// as the plug-in writes its state; fails when the block holds no such parameter.
juce::Result setParameterValueInState (juce::MemoryBlock& block, const juce::String& id, float value);

// Reads a state file: either a bare plug-in block or a host state that
// contains one (the framework's "VST3PluginState" XML, or an LV2 state such
// as an LV2 host's preset file).
juce::Result readStateFile (const juce::File& file, juce::MemoryBlock& block);
} // namespace morrowglass
