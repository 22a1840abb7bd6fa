#pragma once

#include "PresetFile.h"

#include <vector>

// The user's presets on disk: one file per preset in the user's data folder,
// sub-folders as categories. A file dropped there from another machine is
// listed like one saved here. Saving never loses a preset: a file is written
// beside its target and renamed onto it only once it is complete.
namespace mgl::presets
{
// $XDG_DATA_HOME (when it is an absolute path, as the XDG base-directory
// convention asks), else ~/.local/share; then
// Brackenvale/Morrowglass Hall Reverb/Presets.
juce::File userPresetFolder();

struct UserPreset
{
    juce::String category; // the sub-folder it is in, or empty
    juce::String name;     // the file's name without its extension
    juce::File file;

    // "Category/Name", or the name alone outside a category.
    juce::String path() const;
};

// The preset files in `folder` and in its sub-folders (one level: a
// sub-folder is a category), without hidden files; sorted by category, those
// outside one first, then by name, ignoring letter case.
std::vector<UserPreset> listUserPresets (const juce::File& folder);

// The categories in `folder`: its sub-folders that are not hidden, sorted.
juce::StringArray listCategories (const juce::File& folder);

// Why `name` cannot name a user preset or a category, or an empty string if
// it can. A name is one plain file name: it must not reach out of the folder
// ("/", "..", a leading dot), hold control characters, or hold a character
// that other systems refuse in file names.
juce::String whyNotAName (const juce::String& name);

// As whyNotAName; a preset also may not take a factory preset's name.
juce::String whyNotAPresetName (const juce::String& name);

// Where a preset of that (already checked) category and name is kept.
juce::File presetFileFor (const juce::File& folder, const juce::String& category, const juce::String& name);

// Saves values as the user preset `name` in `category` (empty: none) of
// `folder`. An existing preset of that name is replaced only when
// `replaceExisting` says so; the caller asks the user first.
juce::Result savePreset (const juce::File& folder, const juce::String& category, const juce::String& name,
                         const ParameterValues& values, bool replaceExisting, UserPreset& saved);

// Gives a user preset another name in its category: the file is written anew
// under that name, then the old one goes.
juce::Result renamePreset (const UserPreset& preset, const juce::String& newName, UserPreset& renamed);

juce::Result deletePreset (const UserPreset& preset);

// Writes `preset` to `file` without ever leaving a half-written file: the
// text goes to a hidden file in the same folder, reaches the disk, and is then
// renamed onto `file`. A read-only folder or file (by its permission bits,
// which even a user allowed to ignore them has set for a reason), a full disk
// or any other failure gives a message and leaves an existing file as it was.
juce::Result writePresetFile (const juce::File& file, const Preset& preset);
} // namespace mgl::presets
