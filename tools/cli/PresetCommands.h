#pragma once

#include "host/Render.h"

#include "PresetFile.h"

// The command line's side of presets: the `presets` sub-command, and what
// render and ir do with --preset and --save-preset. Presets are read and
// written by the plug-in's own code, so a file the tool saves is one the
// plug-in loads, and the other way round.
namespace morrowglass::cli
{
// `morrowglass presets`: the factory presets by category, then the user's
// presets with the folder they are in (and any file there that is not a
// preset, with the reason).
int runPresets (const juce::StringArray& args);

// The preset --preset names: a preset file (an existing file, or a name
// ending in the preset extension), else a factory preset, else a user preset
// by its name or "category/name" (any letter case).
juce::Result findPreset (const juce::String& nameOrFile, mgl::presets::Preset& preset);

// The settings that give an instance a preset's values, its hall first: the
// values after the hall are then the preset's, not the ones the hall loads.
std::vector<ParameterSetting> settingsFor (const mgl::ParameterValues& values);

// A --save-preset file must carry the preset extension: the plug-in lists
// only such files, and the tool writes no format under another's name.
juce::Result checkPresetFileName (const juce::File& file);

// Adds to `outputs` the preset file of the sound parameters in a state block,
// named after the file it goes to (nothing when `file` is empty).
juce::Result addPreset (OutputSet& outputs, const juce::File& file, const juce::MemoryBlock& state);
} // namespace morrowglass::cli
