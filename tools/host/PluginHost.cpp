#include "PluginHost.h"

namespace morrowglass
{
LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize)
{
    LoadedPlugin result;

    if (! bundle.exists())
    {
        result.error = "no such file: " + bundle.getFullPathName();
        return result;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        result.error = "not a loadable VST3 bundle: " + bundle.getFullPathName();
        return result;
    }

    result.description = *types.getFirst();
    juce::String error;
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, error);

    if (result.instance == nullptr)
        result.error = "could not create the plug-in from " + bundle.getFullPathName()
                       + (error.isEmpty() ? juce::String() : ": " + error);

    return result;
}
} // namespace morrowglass
