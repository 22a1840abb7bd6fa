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
} // namespace morrowglass
