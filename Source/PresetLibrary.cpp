/*
 * Keeps the user's presets as files under a folder, one level of sub-folders serving as
 * categories, and lists, names, saves, renames and deletes them. Listing gathers the preset files
 * at the top level and then in each visible sub-folder, each group in natural name order. Names
 * are checked by whyNotAName and whyNotAPresetName before any path is built. Every write goes
 * through writePresetFile, which checks permissions, writes a hidden sibling file and renames it
 * onto the target. Renaming is a new write followed by removing the old file.
 */
#include "PresetLibrary.h"

#include "FactoryPresets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace mgl::presets
{
namespace
{
juce::String extension()
{
    return toJuceString (fileExtension);
}

bool isHidden (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}

// No write permission for anyone: the user (or an administrator) made it
// read-only. Root's writes would ignore these bits; ours honour them.
bool isReadOnly (const juce::File& file)
{
    // If stat fails, for example because the path does not exist, the file counts as writable, and
    // any later failure is left to the write itself.
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 0222) == 0;
}

juce::String systemError()
{
    // Reads errno, so it must be called right after the failing system call, before anything else
    // can change it.
    return juce::String (std::strerror (errno));
}

juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind, const juce::String& pattern)
{
    // Only the folder itself is searched, not its sub-folders. Hidden entries are dropped, so the
    // temporary ".saving" files and dot folders never show up as presets or categories.
    auto children = folder.findChildFiles (whatToFind, false, pattern);
    children.removeIf ([] (const juce::File& f) { return isHidden (f); });

    // The false argument keeps folders from being placed before files; the order is the natural
    // file-name order.
    juce::File::NaturalFileComparator byName (false);
    children.sort (byName);
    return children;
}

void addPresetsIn (const juce::File& folder, const juce::String& category, std::vector<UserPreset>& list)
{
    for (const auto& file : sortedChildren (folder, juce::File::findFiles, "*" + extension()))
        list.push_back ({ category, file.getFileNameWithoutExtension(), file });
}

juce::Result checkWritable (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    // A missing folder is created here, so the first save into a new category makes that category.
    if (! folder.isDirectory() && ! folder.createDirectory())
        return juce::Result::fail ("cannot create the folder " + folder.getFullPathName());

    if (isReadOnly (folder))
        return juce::Result::fail ("the folder " + folder.getFullPathName() + " is read-only");

    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is a folder");

    if (file.existsAsFile() && isReadOnly (file))
        return juce::Result::fail (file.getFullPathName() + " is read-only");

    return juce::Result::ok();
}

// The text, on the disk, in a hidden file beside `target`.
juce::Result writeBeside (const juce::File& target, const juce::String& text, juce::File& written)
{
    // The hidden name is "." plus the target's name with a ".saving" suffix, for example
    // ".Hall.mgpreset.saving". It is set before the stream opens, so the caller can delete it
    // whatever fails. getNonexistentChildFile picks a name not already taken.
    written = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName(), ".saving", false);

    // The stream is local to this function, so the file is closed when the function returns,
    // before the caller renames it.
    juce::FileOutputStream out (written);
    if (! out.openedOk())
        return juce::Result::fail ("cannot write in " + target.getParentDirectory().getFullPathName() + ": "
                                   + out.getStatus().getErrorMessage());

    // Plain 8-bit text with no UTF-16 byte-order mark, and "\n" line endings.
    out.writeText (text, false, false, "\n");
    out.flush(); // also waits until the data is on the disk

    if (out.getStatus().failed())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());

    return juce::Result::ok();
}
} // namespace

juce::File userPresetFolder()
{
    // A relative or empty XDG_DATA_HOME is ignored and the home fallback is used.
    const auto xdgDataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto dataHome = juce::File::isAbsolutePath (xdgDataHome)
                              ? juce::File (xdgDataHome)
                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");

    return dataHome.getChildFile ("Brackenvale").getChildFile (toJuceString (productName)).getChildFile ("Presets");
}

juce::String UserPreset::path() const
{
    // For example, category "Vocals" and name "Hall" give "Vocals/Hall".
    return category.isEmpty() ? name : category + "/" + name;
}

std::vector<UserPreset> listUserPresets (const juce::File& folder)
{
    std::vector<UserPreset> list;
    // Presets outside any category come first. Then come the presets of each category, in the
    // categories' sorted order.
    addPresetsIn (folder, {}, list);

    for (const auto& category : sortedChildren (folder, juce::File::findDirectories, "*"))
        addPresetsIn (category, category.getFileName(), list);

    return list;
}

juce::StringArray listCategories (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& category : sortedChildren (folder, juce::File::findDirectories, "*"))
        names.add (category.getFileName());
    return names;
}

juce::String whyNotAName (const juce::String& name)
{
    // A name made only of spaces gets this message, not the one about leading or trailing spaces.
    if (name.trim().isEmpty())
        return "a name cannot be empty";

    if (name != name.trim())
        return "a name cannot start or end with a space";

    // Counted in characters after the trim checks, so a 65-character name is refused.
    if (name.length() > maxNameLength)
        return "a name can have at most " + juce::String (maxNameLength) + " characters";

    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
            return "a name cannot contain control characters";

    if (name.containsAnyOf ("/\\"))
        return "a name cannot contain / or \\";

    // This also refuses "." and "..", since both start with a dot.
    if (name.startsWithChar ('.'))
        return "a name cannot start with a dot";

    if (name.containsAnyOf (":*?\"<>|"))
        return "a name cannot contain any of : * ? \" < > | (other systems refuse them in file names)";

    return {};
}

juce::String whyNotAPresetName (const juce::String& name)
{
    if (auto problem = whyNotAName (name); problem.isNotEmpty())
        return problem;

    if (findFactoryPreset (name.toStdString()) != nullptr)
        return "\"" + name + "\" is the name of a factory preset";

    return {};
}

juce::File presetFileFor (const juce::File& folder, const juce::String& category, const juce::String& name)
{
    const auto place = category.isEmpty() ? folder : folder.getChildFile (category);
    return place.getChildFile (name + extension());
}

juce::Result writePresetFile (const juce::File& file, const Preset& preset)
{
    // Chosen before any writing, while it still shows whether a saved preset was already there.
    // Every failure message then says which of the two outcomes happened.
    const auto outcome = file.existsAsFile() ? "; the saved preset was left as it was" : "; nothing was saved";

    if (auto writable = checkWritable (file); writable.failed())
        return juce::Result::fail (writable.getErrorMessage() + outcome);

    juce::File written;
    auto result = writeBeside (file, format (preset), written);

    // On POSIX, rename replaces an existing target in one step. A reader sees either the old
    // complete file or the new one.
    if (result.wasOk() && std::rename (written.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        result = juce::Result::fail ("cannot put the new file in place of " + file.getFullPathName() + ": " + systemError());

    if (result.failed())
    {
        // Removes the hidden file after a failed write or rename. On success it has already become
        // the target.
        written.deleteFile();
        return juce::Result::fail (result.getErrorMessage() + outcome);
    }

    return juce::Result::ok();
}

juce::Result savePreset (const juce::File& folder, const juce::String& category, const juce::String& name,
                         const ParameterValues& values, bool replaceExisting, UserPreset& saved)
{
    if (auto problem = whyNotAPresetName (name); problem.isNotEmpty())
        return juce::Result::fail ("cannot save \"" + name + "\": " + problem);

    if (category.isNotEmpty())
        if (auto problem = whyNotAName (category); problem.isNotEmpty())
            return juce::Result::fail ("cannot save into the category \"" + category + "\": " + problem);

    const auto file = presetFileFor (folder, category, name);
    // exists() is also true for a folder of that name, so a clash with a folder is refused here
    // unless replacing. When replacing, checkWritable then refuses it.
    if (file.exists() && ! replaceExisting)
        return juce::Result::fail ("a preset named \"" + name + "\" already exists");

    if (auto written = writePresetFile (file, { name, values }); written.failed())
        return written;

    saved = { category, name, file };
    return juce::Result::ok();
}

juce::Result renamePreset (const UserPreset& preset, const juce::String& newName, UserPreset& renamed)
{
    if (auto problem = whyNotAPresetName (newName); problem.isNotEmpty())
        return juce::Result::fail ("cannot rename \"" + preset.name + "\" to \"" + newName + "\": " + problem);

    // Renaming to the same name touches no file.
    if (newName == preset.name)
    {
        renamed = preset;
        return juce::Result::ok();
    }

    const auto target = preset.file.getSiblingFile (newName + extension());
    // A target that is the preset's own file does not count as a clash.
    if (target.exists() && target != preset.file)
        return juce::Result::fail ("a preset named \"" + newName + "\" already exists");

    Preset content;
    // The file is read back, not taken from the session, so the renamed file keeps exactly the
    // values that were saved.
    if (auto read = readFile (preset.file, content); read.failed())
        return read;

    content.name = newName;
    if (auto written = writePresetFile (target, content); written.failed())
        return written;

    // Set before the old file is removed, so it describes the new file even when that removal
    // fails.
    renamed = { preset.category, newName, target };

    if (! preset.file.deleteFile())
        return juce::Result::fail ("saved \"" + newName + "\", but cannot remove the old file " + preset.file.getFullPathName());

    return juce::Result::ok();
}

juce::Result deletePreset (const UserPreset& preset)
{
    // Removing a file needs write permission on its folder, not on the file. That is why the
    // folder's bits are checked.
    if (isReadOnly (preset.file.getParentDirectory()))
        return juce::Result::fail ("cannot delete \"" + preset.name + "\": the folder "
                                   + preset.file.getParentDirectory().getFullPathName() + " is read-only");

    if (! preset.file.deleteFile())
        return juce::Result::fail ("cannot delete " + preset.file.getFullPathName() + ": " + systemError());

    return juce::Result::ok();
}
} // namespace mgl::presets
