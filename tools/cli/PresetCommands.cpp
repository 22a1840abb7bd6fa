/*
 * Lists the built-in and user presets for the presets command, resolves a preset named on the
 * command line, and turns a preset or a saved plug-in state into parameter settings or a preset
 * file. findPreset tries, in order, a file path, then a factory preset, then a user preset. A user
 * preset may be named by its name or by its path, with case ignored, and a name that fits more
 * than one is refused. addPreset reads every parameter from a state block and only queues the
 * formatted file on an OutputSet; nothing is written until that set commits.
 */
#include "PresetCommands.h"

#include "host/StateFiles.h"

#include "FactoryPresets.h"
#include "PresetLibrary.h"

#include <iostream>

namespace morrowglass::cli
{
namespace
{
using mgl::presets::toJuceString;

juce::String extension()
{
    return toJuceString (mgl::presets::fileExtension);
}

void listFactoryPresets()
{
    std::cout << "Factory presets (built into the plug-in):\n";
    // A heading is printed each time the category differs from the previous preset's, so
    // consecutive presets share one; since it starts empty, leading presets with an empty category
    // get no heading.
    std::string_view category;

    for (const auto& preset : mgl::presets::factoryPresets())
    {
        if (preset.category != category)
            std::cout << "  " << (category = preset.category) << "\n";

        std::cout << "    " << toJuceString (preset.name).paddedRight (' ', 20) << toJuceString (preset.purpose) << "\n";
    }
}

void listUserPresets()
{
    const auto folder = mgl::presets::userPresetFolder();
    std::cout << "\nUser presets in " << folder.getFullPathName() << ":\n";

    const auto presets = mgl::presets::listUserPresets (folder);
    if (presets.empty())
        std::cout << "  none yet (save one in the plug-in's editor, or with render --save-preset)\n";

    // Same heading rule as the factory list, with a trailing slash; leading presets whose category
    // is empty print under no heading.
    juce::String category;
    for (const auto& user : presets)
    {
        if (user.category != category)
            std::cout << "  " << (category = user.category) << "/\n";

        mgl::presets::Preset preset;
        const auto read = mgl::presets::readFile (user.file, preset);
        std::cout << "    " << user.name;
        // A preset that cannot be read is still listed, with only the part of its error after the
        // first ": ", so "x: bad value" shows "bad value".
        if (read.failed())
            std::cout << "  (refused: " << read.getErrorMessage().fromFirstOccurrenceOf (": ", false, false) << ")";
        std::cout << "\n";
    }
}

juce::Result findUserPreset (const juce::String& name, mgl::presets::Preset& preset)
{
    std::vector<mgl::presets::UserPreset> matches;
    // Either the path or the bare name may match, so "hall" fits both a top-level "Hall" and one
    // named hall in a sub-folder, which makes two matches.
    for (auto& user : mgl::presets::listUserPresets (mgl::presets::userPresetFolder()))
        if (user.path().equalsIgnoreCase (name) || user.name.equalsIgnoreCase (name))
            matches.push_back (user);

    if (matches.empty())
        return juce::Result::fail ("no preset \"" + name + "\": it is neither a preset file, a factory preset nor a user preset "
                                   "('morrowglass presets' lists them)");

    if (matches.size() > 1)
    {
        juce::StringArray paths;
        for (const auto& user : matches)
            paths.add ("\"" + user.path() + "\"");
        return juce::Result::fail ("\"" + name + "\" names several user presets: " + paths.joinIntoString (", ")
                                   + "; give the one you mean");
    }

    return mgl::presets::readFile (matches.front().file, preset);
}
} // namespace

int runPresets (const juce::StringArray& args)
{
    if (! args.isEmpty())
    {
        // Any argument is refused; only a lone --help or -h counts as asked-for help, printed to
        // standard output with 0, otherwise to standard error with 2.
        const auto asked = args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
        (asked ? std::cout : std::cerr) << "usage: morrowglass presets\n"
                                           "Lists the factory presets by category, and the user's presets with their folder\n"
                                           "($XDG_DATA_HOME or ~/.local/share, then Brackenvale/Morrowglass Hall Reverb/Presets;\n"
                                           "sub-folders are categories). render and ir load one with --preset NAME|FILE.\n";
        return asked ? 0 : 2;
    }

    listFactoryPresets();
    listUserPresets();
    return 0;
}

juce::Result findPreset (const juce::String& nameOrFile, mgl::presets::Preset& preset)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFile);
    // A text ending in the extension goes to readFile even when no such file exists, so its read
    // error is reported instead of a lookup by name.
    if (file.existsAsFile() || nameOrFile.endsWithIgnoreCase (extension()))
        return mgl::presets::readFile (file, preset);

    // Only the name lookups are trimmed; the file path above uses the text as given.
    const auto name = nameOrFile.trim();
    if (const auto* factory = mgl::presets::findFactoryPreset (name.toStdString()))
    {
        preset = { toJuceString (factory->name), factory->values };
        return juce::Result::ok();
    }

    return findUserPreset (name, preset);
}

std::vector<ParameterSetting> settingsFor (const mgl::ParameterValues& values)
{
    const auto hall = mgl::parameterIndex ("verbAlgo");
    // verbAlgo is placed first and skipped in the loop so it appears once; the rest follow in
    // table order, limited to those isSoundParameter accepts.
    std::vector<ParameterSetting> settings { { hall, values[(size_t) hall] } };

    for (int i = 0; i < (int) values.size(); ++i)
        if (i != hall && mgl::isSoundParameter ((size_t) i))
            settings.push_back ({ i, values[(size_t) i] });

    return settings;
}

juce::Result checkPresetFileName (const juce::File& file)
{
    // An empty File means no preset file was asked for, and it passes.
    if (file == juce::File() || file.getFileName().endsWithIgnoreCase (extension()))
        return juce::Result::ok();

    return juce::Result::fail (file.getFileName() + ": a preset file's name ends in " + extension() + " (the plug-in lists only those)");
}

juce::Result addPreset (OutputSet& outputs, const juce::File& file, const juce::MemoryBlock& state)
{
    if (file == juce::File())
        return juce::Result::ok();

    // The defaults are only a starting point: each table entry is then replaced or the call fails,
    // so none survives into the file.
    mgl::presets::Preset preset { mgl::presets::cleanName (file.getFileNameWithoutExtension()), mgl::defaultValues() };

    for (size_t i = 0; i < mgl::parameterTable.size(); ++i)
    {
        const auto& spec = mgl::parameterTable[i];
        const auto value = parameterValueInState (state, toJuceString (spec.id));
        if (! value)
            return juce::Result::fail ("the plug-in's state holds no value for " + toJuceString (spec.id));

        preset.values[i] = mgl::clampToRange (spec, *value);
    }

    const auto text = mgl::presets::format (preset);
    return outputs.addData (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
} // namespace morrowglass::cli
