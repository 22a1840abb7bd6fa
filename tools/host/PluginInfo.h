#pragma once

#include "Lv2Details.h"
#include "Vst3Details.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace morrowglass
{
struct ParameterInfo
{
    int index = 0;
    juce::String name;
    float defaultValue = 0.0f; // normalised, as the host sees it
    juce::String defaultText;
    juce::String id;           // our string ID, or the host's ID for foreign parameters
};

struct LayoutCheck
{
    juce::String description;
    bool accepted = false;
};

// What a host learns about a plug-in when it loads it.
struct PluginInfo
{
    juce::String format; // "VST3" or "LV2"
    juce::String name, vendor, version, category;
    std::vector<LayoutCheck> layouts;
    juce::StringArray programNames;
    double tailSeconds = 0.0;
    std::vector<ParameterInfo> parameters;
    Vst3FactoryDetails factory; // VST3 bundles only
    Lv2BundleDetails lv2;       // LV2 bundles only
};

// The bus layouts every stereo effect host tries, in the order reported.
std::vector<std::pair<juce::String, juce::AudioProcessor::BusesLayout>> standardLayouts();

PluginInfo gatherInfo (const juce::File& bundle, juce::AudioPluginInstance& instance,
                       const juce::PluginDescription& description);
juce::String formatInfo (const PluginInfo& info);

// Index of the hosted parameter that carries one of our string IDs, or -1.
int findParameterIndex (const juce::AudioPluginInstance& instance, const juce::String& id);
} // namespace morrowglass
