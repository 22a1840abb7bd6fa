#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Steinberg::Vst
{
class IComponent;
}

// What a VST3 host reads straight from the plug-in's interfaces, below the
// framework's hosting layer: the factory's class records, the program list and
// the edit controller's parameter list.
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

// One parameter as the edit controller describes it to a host.
struct Vst3ParameterRecord
{
    unsigned id = 0;
    juce::String title;
    int stepCount = 0;
    int flags = 0; // Vst::ParameterInfo flags: kCanAutomate, kIsList, ...
};

// The hosted instance's VST3 component, or nullptr for another kind of plug-in.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance);

// Opens the bundle's module and reads its factory, as a host's plug-in scanner does.
Vst3FactoryDetails readFactory (const juce::File& bundle);

// The parameter list the bundle's edit controller gives a host, from a
// controller that the bundle's factory makes and that is connected to the
// hosted instance's component, as a DAW pairs them. Empty, with the reason in
// error, when that fails.
std::vector<Vst3ParameterRecord> readControllerParameters (const juce::File& bundle, juce::AudioPluginInstance& instance,
                                                           juce::String& error);

// The programs a host finds through the plug-in's unit information.
juce::StringArray readProgramNames (juce::AudioPluginInstance& instance);
} // namespace morrowglass
