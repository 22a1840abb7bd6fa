#pragma once

// A scratch folder for preset files, standing in for the user's data folder
// while a test runs: XDG_DATA_HOME points into it, so processors created
// meanwhile keep their presets there.
#include "PresetLibrary.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

namespace presettest
{
struct ScratchDataHome
{
    ScratchDataHome()
    {
        root.createDirectory();
        previous = std::getenv ("XDG_DATA_HOME") != nullptr ? juce::String (std::getenv ("XDG_DATA_HOME")) : juce::String();
        hadPrevious = std::getenv ("XDG_DATA_HOME") != nullptr;
        ::setenv ("XDG_DATA_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchDataHome()
    {
        if (hadPrevious)
            ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");

        // Tests make folders read-only; give them back their write bits so
        // they can go.
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findDirectories))
            ::chmod (entry.getFile().getFullPathName().toRawUTF8(), 0755);
        ::chmod (root.getFullPathName().toRawUTF8(), 0755);
        root.deleteRecursively();
    }

    juce::File presets() const { return mgl::presets::userPresetFolder(); }

    // Every entry of a folder, hidden ones included, with its content.
    static juce::StringArray entriesOf (const juce::File& folder)
    {
        juce::StringArray entries;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            entries.add (file.getFileName() + "=" + (file.existsAsFile() ? file.loadFileAsString() : juce::String ("<dir>")));
        entries.sort (false);
        return entries;
    }

    juce::File root = juce::File::createTempFile ("morrowglass-presets");
    juce::String previous;
    bool hadPrevious = false;
};
} // namespace presettest
