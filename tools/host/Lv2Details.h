#pragma once

#include <juce_core/juce_core.h>

// What an LV2 host reads from a bundle's description itself, below the
// framework's hosting layer, which leaves the release out of the plug-in's
// description.
namespace morrowglass
{
struct Lv2BundleDetails
{
    juce::String uri;
    juce::String release;                    // doap:revision of the plug-in's doap:release
    int minorVersion = -1, microVersion = -1; // the LV2 version pair, -1 where absent
    int audioInputs = 0, audioOutputs = 0;
    juce::String error; // non-empty when the bundle describes no plug-in
};

// Reads the first plug-in a bundle describes, in a lilv world of its own.
Lv2BundleDetails readLv2Bundle (const juce::File& bundle);
} // namespace morrowglass
