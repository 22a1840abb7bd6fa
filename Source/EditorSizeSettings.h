#pragma once

#include <JuceHeader.h>

#include <memory>

// The editor size a new instance opens at: the last size a user chose in any
// instance, kept in a small settings file of the user's,
// $XDG_CONFIG_HOME/Brackenvale/Morrowglass Hall Reverb/Editor.settings
// (~/.config when XDG_CONFIG_HOME is unset or not an absolute path). Message
// thread only. A chosen width is written a moment after the last change, so a
// window dragged to size writes once, and at the latest when this object goes.
class EditorSizeSettings
{
public:
    EditorSizeSettings();
    ~EditorSizeSettings();

    static juce::File settingsFile();

    // The remembered default width, or 0 when there is none (no file, an
    // unreadable one, or a value that is no number).
    int defaultWidth() const;

    void rememberDefaultWidth (int width);

private:
    std::unique_ptr<juce::PropertiesFile> file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSizeSettings)
};
