#pragma once

#include <juce_core/juce_core.h>

// The sub-commands that run audio through the plug-in: render, ir and
// make-demo. Each returns the process's exit status.
namespace morrowglass::cli
{
int runRender (const juce::StringArray& args);
int runImpulseResponse (const juce::StringArray& args);
int runMakeDemo (const juce::StringArray& args);
} // namespace morrowglass::cli
