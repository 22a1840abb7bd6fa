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

// Makes the parameter changes made so far reach the plug-in's processing by
// running an empty block on a prepared instance. Hosts queue what they set
// and send it with the next block: an LV2 plug-in hears of changes only then,
// in the order of its parameter list; a VST3 plug-in already has them through
// its edit controller, but would otherwise get the queued values again with
// its first block, undoing anything it changed itself in the meantime (the
// values a hall writes). The framework's VST3 hosting ignores blocks before
// the instance is prepared, so there the changes stay queued.
void deliverQueuedChanges (juce::AudioPluginInstance& instance);
} // namespace morrowglass
