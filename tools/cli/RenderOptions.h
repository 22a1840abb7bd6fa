#pragma once

#include "host/Render.h"

#include <juce_core/juce_core.h>

// The options of the sub-commands that run audio through the plug-in, in one
// table: each row names an option, the value it takes, its help and what it
// does, so a new option is one more row.
namespace morrowglass::cli
{
// The sub-commands an option belongs to.
enum CommandSet : unsigned
{
    renderCommand = 1,
    impulseCommand = 2,
    everyRenderingCommand = renderCommand | impulseCommand
};

struct Options
{
    juce::StringArray positional;
    RenderSettings settings;
    juce::String presetName;
    juce::File loadState, saveState, savePreset, picture, bundle;
    double sampleRate = 48000.0;
    bool asFloat = false;
    bool help = false;
};

// Reads the arguments of a sub-command. Every value is checked here, before
// anything slow happens, so a typing mistake costs no waiting. An argument
// starting with '-' is an option wherever it stands (an unknown one is an
// error), until "--", after which every argument is a file name.
juce::Result parseOptions (const juce::StringArray& args, CommandSet command, Options& options);

// The option lines of the sub-command's help, then the halls and the
// parameter IDs with their ranges.
juce::String optionsHelp (CommandSet command);

// A path as typed, relative to the working directory.
juce::File fileArgument (const juce::String& path);
} // namespace morrowglass::cli
