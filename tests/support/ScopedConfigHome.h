#pragma once

// A private, empty settings folder for the plug-in while a test runs: the
// editor reads its default size from $XDG_CONFIG_HOME and writes the size a
// user chooses there, so a test neither depends on the settings of whoever
// runs it nor leaves any behind. The previous value comes back afterwards.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport
{
class ScopedConfigHome
{
public:
    ScopedConfigHome()
    {
        if (const auto* previous = std::getenv ("XDG_CONFIG_HOME"))
            saved = std::string (previous);

        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (saved)
            ::setenv ("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        folder.deleteRecursively();
    }

    const juce::File& directory() const noexcept { return folder; }

    // Where the plug-in keeps the default editor size under this folder.
    juce::File editorSettings() const
    {
        return folder.getChildFile ("Brackenvale").getChildFile ("Morrowglass Hall Reverb").getChildFile ("Editor.settings");
    }

    // The default width stored there, or 0 when there is none.
    int storedDefaultWidth() const
    {
        const auto xml = juce::parseXML (editorSettings());
        if (xml == nullptr)
            return 0;

        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == "editorWidth")
                return value->getIntAttribute ("val");

        return 0;
    }

    void storeDefaultWidth (const juce::String& width) const
    {
        editorSettings().getParentDirectory().createDirectory();
        editorSettings().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"editorWidth\" val=\""
                                          + width + "\"/>\n</PROPERTIES>\n");
    }

private:
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("morrowglass-config", {}, false) };
    std::optional<std::string> saved;

    JUCE_DECLARE_NON_COPYABLE (ScopedConfigHome)
};
} // namespace testsupport
