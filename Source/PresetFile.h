#pragma once

#include "ParameterValues.h"

#include <juce_core/juce_core.h>

#include <string_view>

// A preset file: small, readable XML that names the product, the version that
// wrote it, the format's version and the preset, then lists every sound
// parameter by its string ID with its value in the parameter's own unit:
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <MorrowglassPreset product="Morrowglass Hall Reverb" version="1.6.0" format="1" name="Vocal Hall">
//       <PARAM id="verbAlgo" value="13"/>
//       <PARAM id="decay" value="1.9"/>
//       ...
//
// Files travel between machines and versions, so reading is forgiving about
// the values (a missing one keeps its default, an unknown ID is skipped, a
// value out of range is clamped) and strict about everything else: a file
// that is not a preset of this product in a format this version knows is
// refused as a whole, with a message that says why.
namespace mgl::presets
{
inline constexpr std::string_view productName = "Morrowglass Hall Reverb";
inline constexpr std::string_view productVersion = "1.6.0";

// The format this version writes, and the newest it reads.
constexpr int formatVersion = 1;

inline constexpr std::string_view fileExtension = ".mgpreset";

// A preset with every parameter is about 2 KB; anything far larger is not one,
// and is refused before it is parsed.
constexpr juce::int64 maxFileBytes = 64 * 1024;

// The longest name kept from a file or a saved state.
constexpr int maxNameLength = 64;

struct Preset
{
    juce::String name;
    ParameterValues values;
};

// Reads the bytes of a preset file. On failure `preset` is untouched and the
// message completes "... is not a preset: " (it says what the file is).
juce::Result parse (const juce::MemoryBlock& bytes, Preset& preset);

// Reads a preset file; the file's name stands in for a name the file lacks.
// A failure's message names the file and says why it was refused.
juce::Result readFile (const juce::File& file, Preset& preset);

// The text of a preset file holding `preset`'s sound parameters.
juce::String format (const Preset& preset);

// A name from the parameter or preset tables as the framework's text.
juce::String toJuceString (std::string_view text);

// The shortest decimal text that reads back as exactly `value`, whatever the
// locale of the host the plug-in runs in.
juce::String shortestText (float value);

// A name from a file or a saved state as it can be shown: control
// characters dropped, white space trimmed, at most maxNameLength characters.
juce::String cleanName (const juce::String& name);
} // namespace mgl::presets
