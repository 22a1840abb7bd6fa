#include "PluginHost.h"

namespace morrowglass
{
namespace
{
std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::File& bundle)
{
    if (bundle.hasFileExtension ("lv2"))
        return std::make_unique<juce::LV2PluginFormat>();

    return std::make_unique<juce::VST3PluginFormat>();
}
} // namespace

LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize)
{
    LoadedPlugin result;

    if (! bundle.exists())
    {
        result.error = "no such file: " + bundle.getFullPathName();
        return result;
    }

    // An LV2 bundle is found by its path, not by the URI of its plug-in: the
    // framework's hosting then prefers it to any other copy of the same
    // plug-in on the LV2 search path.
    const auto format = formatFor (bundle);
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        result.error = "not a loadable " + format->getName() + " bundle: " + bundle.getFullPathName();
        return result;
    }

    result.description = *types.getFirst();
    juce::String error;
    result.instance = format->createInstanceFromDescription (result.description, sampleRate, blockSize, error);

    if (result.instance == nullptr)
        result.error = "could not create the plug-in from " + bundle.getFullPathName()
                       + (error.isEmpty() ? juce::String() : ": " + error);

    return result;
}

bool isLv2 (const juce::AudioPluginInstance& instance)
{
    return instance.getPluginDescription().pluginFormatName == juce::LV2PluginFormat::getFormatName();
}

void deliverQueuedChanges (juce::AudioPluginInstance& instance)
{
    const auto channels = juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> empty (channels, 0);
    juce::MidiBuffer midi;
    instance.processBlock (empty, midi);
}
} // namespace morrowglass
