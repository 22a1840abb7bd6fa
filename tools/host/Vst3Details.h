#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// What a VST3 host reads straight from the plug-in's interfaces, below the
// framework's hosting layer: the factory's class records and the program list.
namespace morrowglass
{
struct Vst3ClassRecord
{
    juce::String category, name, subCategories, vendor, version, sdkVersion;
    juce::MemoryBlock classId; // 16 bytes
    int cardinality = 0;
    unsigned classFlags = 0;
};

struct Vst3FactoryDetails
{
    juce::String vendor, url, email;
    int flags = 0;
    std::vector<Vst3ClassRecord> classes;
    juce::String error; // non-empty when the module could not be read
};

// Opens the bundle's module and reads its factory, as a host's plug-in scanner does.
Vst3FactoryDetails readFactory (const juce::File& bundle);

// The programs a host finds through the plug-in's unit information.
juce::StringArray readProgramNames (juce::AudioPluginInstance& instance);
} // namespace morrowglass
