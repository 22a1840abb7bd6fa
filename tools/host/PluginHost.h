#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace morrowglass
{
// A plug-in instance loaded from a VST3 bundle, or the reason it could not be.
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;

    explicit operator bool() const noexcept { return instance != nullptr; }
};

// Loads the first plug-in class of a VST3 bundle through the framework's VST3
// hosting. On failure the result holds a one-line error and no instance.
LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate = 48000.0, int blockSize = 512);
} // namespace morrowglass
