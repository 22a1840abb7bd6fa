#include "EditorSizeSettings.h"

#include "EditorSize.h"

namespace
{
constexpr const char* widthKey = "editorWidth";

// Long enough to let a window dragged to size settle, short enough that a
// host which closes the window at once still finds it written (the file is
// written when the window closes in any case).
constexpr int millisecondsBeforeSaving = 500;

juce::File configHome()
{
    // As the XDG base directory rules say: a relative XDG_CONFIG_HOME is
    // invalid and must be ignored.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (juce::File::isAbsolutePath (fromEnvironment))
        return juce::File (fromEnvironment);

    return juce::File ("~/.config");
}
} // namespace

EditorSizeSettings::EditorSizeSettings()
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    file = std::make_unique<juce::PropertiesFile> (settingsFile(), options);
}

EditorSizeSettings::~EditorSizeSettings() = default;

juce::File EditorSizeSettings::settingsFile()
{
    return configHome().getChildFile ("Brackenvale").getChildFile ("Morrowglass Hall Reverb").getChildFile ("Editor.settings");
}

int EditorSizeSettings::defaultWidth() const
{
    if (! file->containsKey (widthKey))
        return 0;

    return mgl::editorsize::widthFrom (file->getValue (widthKey).getDoubleValue());
}

void EditorSizeSettings::rememberDefaultWidth (int width)
{
    // The folder may not exist yet; the file itself is written whole, through
    // a temporary file, so another instance never reads half of it.
    file->getFile().getParentDirectory().createDirectory();
    file->setValue (widthKey, width);
}
