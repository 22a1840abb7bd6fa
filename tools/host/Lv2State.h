#pragma once

#include <juce_core/juce_core.h>

// The plug-in's state block inside an LV2 state. The framework's LV2 wrapper
// stores the block, base64-encoded in the framework's own variant, as the
// string property <plug-in URI>:StateString of the state; an LV2 host keeps
// the state as Turtle text (the framework's LV2 hosting hands it over as
// such, and LV2 hosts save presets in the same form).
namespace morrowglass
{
// The block inside an LV2 state text, or a failure saying why there is none.
juce::Result pluginBlockFromLv2State (const juce::String& stateText, juce::MemoryBlock& block);

// An LV2 state text for the plug-in at `pluginUri` that holds `block`.
juce::String lv2StateFromPluginBlock (const juce::MemoryBlock& block, const juce::String& pluginUri);
} // namespace morrowglass
