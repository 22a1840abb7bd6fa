#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace morrowglass
{
// A plug-in instance loaded from a VST3 or LV2 bundle, or the reason it could not be.
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;

    explicit operator bool() const noexcept { return instance != nullptr; }
};

// Loads the first plug-in of a bundle through the framework's hosting for its
// format: LV2 for a folder ending in .lv2, VST3 otherwise. On failure the
// result holds a one-line error and no instance.
LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate = 48000.0, int blockSize = 512);

// Whether the instance was loaded from an LV2 bundle.
bool isLv2 (const juce::AudioPluginInstance& instance);

// Makes the parameter changes made so far reach the plug-in. A VST3 plug-in
// takes each change at once (the framework's hosting hands it to the edit
// controller); an LV2 host queues them and sends all that are queued, in the
// order of the parameter list, when the plug-in next runs, so a prepared LV2
// instance runs an empty block.
void deliverQueuedChanges (juce::AudioPluginInstance& instance);
} // namespace morrowglass
