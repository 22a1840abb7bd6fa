// Preset files and the user's preset folder: what the loader takes and
// refuses, what a save writes, the names it refuses and what a failed save
// leaves behind.
#include "PresetTestSupport.h"

#include "FactoryPresets.h"
#include "PresetFile.h"
#include "PresetLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace presettest;
namespace presets = mgl::presets;

namespace
{
// Maps a parameter ID to its position in a value array, as used to index defaultValues() and the
// loaded values.
size_t indexOf (const char* id)
{
    return (size_t) mgl::parameterIndex (id);
}

// The block holds the text's UTF-8 bytes without a trailing zero, so the parser sees exactly the
// file's content.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// A preset file's text with the given PARAM elements and root attributes.
juce::String presetText (const juce::String& params, const juce::String& attributes = "product=\"Morrowglass Hall Reverb\" version=\"1.6.0\" format=\"1\" name=\"Test\"")
{
    // Wraps the PARAM lines in an XML declaration and a root element; the default attributes carry
    // product, version, format 1 and a name, and callers pass other attribute sets to test the
    // header checks.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MorrowglassPreset " + attributes + ">\n" + params + "</MorrowglassPreset>\n";
}

juce::String param (const char* id, const char* value)
{
    // The id and value are inserted as given with no escaping, which lets cases put spaces, tabs
    // or newlines around a value.
    return juce::String ("  <PARAM id=\"") + id + "\" value=\"" + value + "\"/>\n";
}

juce::String fileContent (const juce::File& file)
{
    return file.loadFileAsString();
}
} // namespace

TEST (PresetFiles, TheLoaderTakesPresetsAndRefusesEverythingElse)
{
    // Three values are moved off their defaults; this set is both the good file's content and the
    // state each case starts from, so a refused file visibly leaves it alone.
    auto changed = mgl::defaultValues();
    changed[indexOf ("decay")] = 7.25f;
    changed[indexOf ("verbAlgo")] = 20.0f;
    changed[indexOf ("mix")] = 33.0f;
    const auto good = presets::format ({ "Good One", changed });

    juce::MemoryBlock binary;
    // 2000 bytes taken one at a time from a running counter give content that is no text.
    for (int i = 0; i < 2000; ++i)
        binary.append (&i, 1);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* refusal; // nullptr: the file is taken
        std::vector<std::pair<const char*, float>> expected; // values after loading, the rest at defaults
    };

    const Case cases[] = {
        { "a preset this version wrote", bytesOf (good), nullptr, { { "decay", 7.25f }, { "verbAlgo", 20.0f }, { "mix", 33.0f } } },
        { "values missing keep their defaults", bytesOf (presetText (param ("decay", "3"))), nullptr, { { "decay", 3.0f } } },
        { "spaces around a value", bytesOf (presetText (param ("decay", " 3.5 ") + param ("mix", "\t40\n"))), nullptr,
          { { "decay", 3.5f }, { "mix", 40.0f } } },
        { "unknown IDs are skipped", bytesOf (presetText (param ("sparkle", "9") + param ("mix", "40") + "<EXTRA a=\"1\"/>")), nullptr,
          { { "mix", 40.0f } } },
        { "out-of-range values are clamped, choices rounded",
          bytesOf (presetText (param ("decay", "50") + param ("mix", "-5") + param ("verbAlgo", "99") + param ("inputGain", "1e9")
                               + param ("roomSize", "12.5"))),
          nullptr, { { "decay", 20.0f }, { "mix", 0.0f }, { "verbAlgo", 23.0f }, { "inputGain", 24.0f }, { "roomSize", 12.5f } } },
        { "a value that is no number is skipped", bytesOf (presetText (param ("decay", "loud") + param ("width", "nan") + param ("mix", "3x"))),
          nullptr, {} },
        { "the editor page is no part of a preset", bytesOf (presetText (param ("pageNum", "1"))), nullptr, {} },
        { "a file cut short", bytesOf (good.substring (0, good.length() / 2)), "cut short", {} },
        { "a file cut after a whole value", bytesOf (good.upToLastOccurrenceOf ("/>", true, false)), "cut short", {} },
        { "a file cut inside its first tag", bytesOf ("<MorrowglassPreset"), "does not name the product", {} },
        { "binary data", binary, "binary data", {} },
        { "an empty file", {}, "empty", {} },
        { "a huge file", bytesOf (presetText (juce::String::repeatedString (param ("decay", "3"), 3000))), "far more than a preset", {} },
        { "a newer format", bytesOf (presetText (param ("decay", "3"), "product=\"Morrowglass Hall Reverb\" version=\"2.0.0\" format=\"2\"")),
          "newer version", {} },
        { "no format version", bytesOf (presetText (param ("decay", "3"), "product=\"Morrowglass Hall Reverb\"")), "no valid format", {} },
        { "another product's preset", bytesOf (presetText (param ("decay", "3"), "product=\"Other Verb\" format=\"1\"")),
          "preset for \"Other Verb\"", {} },
        { "a saved plug-in state", bytesOf ("<PARAMETERS><PARAM id=\"decay\" value=\"3\"/></PARAMETERS>"), "root element is <PARAMETERS>", {} },
        { "deeply nested XML", bytesOf (juce::String::repeatedString ("<a>", 50) + juce::String::repeatedString ("</a>", 50)), "nests deeper", {} },
        { "not XML at all", bytesOf ("decay = 3\nmix = 40\n"), "not complete XML", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the "untouched" name and the changed values, so a refusal can be
        // checked for changing nothing.
        presets::Preset preset { "untouched", changed };
        const auto result = presets::parse (c.bytes, preset);

        if (c.refusal != nullptr)
        {
            ASSERT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << result.getErrorMessage();
            // A refused parse must leave both the name and every value exactly as they were.
            EXPECT_EQ (preset.name, "untouched") << "a refused file changes nothing";
            EXPECT_EQ (preset.values, changed);
            continue;
        }

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // An accepted file yields the defaults plus the listed overrides, not the changed values
        // held before; so the parser starts from defaults instead of merging into the target, and
        // the not-a-number case ends at pure defaults.
        auto expected = mgl::defaultValues();
        for (const auto& [id, value] : c.expected)
            expected[indexOf (id)] = value;
        EXPECT_EQ (preset.values, expected);
    }
}

TEST (PresetFiles, EveryValueSurvivesTheFileExactly)
{
    // Values with long decimal expansions, at both ends of every range and
    // in between: the text the file holds reads back as the same float.
    juce::Random random (25);
    for (int round = 0; round < 20; ++round)
    {
        auto values = mgl::defaultValues();
        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto& spec = mgl::parameterTable[i];
            // Round 0 puts every parameter at its start, round 1 at its end, and later rounds at
            // random points between.
            const auto position = round == 0 ? 0.0f : round == 1 ? 1.0f : random.nextFloat();
            // Each value goes through clampToRange so it is one the loader itself would produce,
            // letting exact float equality hold after the round trip.
            values[i] = mgl::clampToRange (spec, spec.start + position * (spec.end - spec.start));
        }
        // The page is set to 0 because a load never takes it from the file, so the read values
        // hold pageNum's default there.
        values[indexOf ("pageNum")] = 0.0f;

        presets::Preset read;
        const auto text = presets::format ({ "Round", values });
        ASSERT_TRUE (presets::parse (bytesOf (text), read).wasOk());
        // The comparison is exact: each written decimal must read back as the very same float.
        EXPECT_EQ (read.values, values);
        EXPECT_EQ (read.name, "Round");
        EXPECT_FALSE (text.contains ("e+") || text.contains ("e-")) << "plain decimals for people reading it";
    }

    // shortestText drops a trailing ".0" and picks the shortest decimal that reads back, so 0.1f
    // is written as "0.1" and not as its longer expansion.
    EXPECT_EQ (presets::shortestText (250.0f), "250");
    EXPECT_EQ (presets::shortestText (0.1f), "0.1");
    EXPECT_EQ (presets::shortestText (12000.0f), "12000");
}

TEST (PresetFiles, FactoryPresetsAreCompleteAndNamedOnce)
{
    const auto& factory = presets::factoryPresets();
    // At least 13 entries: Default plus a dozen more.
    ASSERT_GE (factory.size(), 13u) << "a dozen or more besides Default";
    EXPECT_EQ (presets::defaultPreset().values, mgl::defaultValues());

    juce::StringArray names;
    for (const auto& preset : factory)
    {
        const auto name = juce::String (preset.name.data(), preset.name.size());
        SCOPED_TRACE (name);
        // The second argument to contains makes the match ignore case, so no two factory names may
        // differ only in case.
        EXPECT_FALSE (names.contains (name, true));
        names.add (name);
        // Looking up the lowercased name must find the very same entry, so the lookup ignores
        // case.
        EXPECT_EQ (presets::findFactoryPreset (name.toLowerCase().toStdString()), &preset);

        // Clamping each stored value must leave it unchanged, so every factory value already lies
        // within its parameter's range.
        for (size_t i = 0; i < preset.values.size(); ++i)
            EXPECT_EQ (preset.values[i], mgl::clampToRange (mgl::parameterTable[i], preset.values[i])) << mgl::parameterTable[i].id;
    }
}

TEST (PresetLibrary, TheFolderFollowsTheXdgConvention)
{
    const ScratchDataHome home;
    // The folder lies under the scratch home's root, in a vendor and product subfolder ending in
    // Presets.
    EXPECT_EQ (presets::userPresetFolder(), home.root.getChildFile ("Brackenvale/Morrowglass Hall Reverb/Presets"));

    // A relative XDG_DATA_HOME is invalid by the convention and ignored.
    ::setenv ("XDG_DATA_HOME", "relative/data", 1);
    // With no usable XDG_DATA_HOME, the folder falls back to .local/share under the user's home
    // directory.
    const auto fallback = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".local/share/Brackenvale/Morrowglass Hall Reverb/Presets");
    EXPECT_EQ (presets::userPresetFolder(), fallback);
    ::unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (presets::userPresetFolder(), fallback);
}

TEST (PresetLibrary, NamesThatLeaveTheFolderOrClashAreRefused)
{
    const ScratchDataHome home;
    const auto folder = home.presets();

    struct Case
    {
        juce::String name;
        const char* refusal; // nullptr: accepted
    };
    // Factory names clash regardless of case ("drum ROOM"); 65 characters is one over the limit;
    // the two accepted names include spaces, a digit, non-ASCII text, an ampersand and
    // parentheses.
    const Case cases[] = {
        { "../Escaped", "/" },          { "Sub/Name", "/" },
        { "Back\\slash", "\\" },        { "..", "dot" },
        { ".hidden", "dot" },           { "", "empty" },
        { "   ", "empty" },             { " Padded", "space" },
        { "Tab\tName", "control" },     { juce::String::fromUTF8 ("Line\nBreak"), "control" },
        { "What?", "other systems" },   { "Vocal Hall", "factory preset" },
        { "drum ROOM", "factory preset" }, { juce::String::repeatedString ("x", 65), "at most 64" },
        { "My Hall 2", nullptr },       { juce::String::fromUTF8 ("R\xc3\xa4ume & Halls (wet)"), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        presets::UserPreset saved;
        // The arguments are the folder, an empty category, the name, the values and false for
        // replacing; saved receives the written preset on success.
        const auto result = presets::savePreset (folder, {}, c.name, mgl::defaultValues(), false, saved);

        if (c.refusal == nullptr)
        {
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_TRUE (saved.file.existsAsFile());
            EXPECT_EQ (saved.file.getParentDirectory(), folder);
            // Accepted files are deleted again so each later refusal can check that the folder is
            // empty.
            saved.file.deleteFile();
            continue;
        }

        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << result.getErrorMessage();
        EXPECT_TRUE (home.entriesOf (folder).isEmpty()) << "nothing written anywhere";
        // Nothing appears one level above the presets folder either, where "../Escaped" would have
        // gone.
        EXPECT_FALSE (home.root.getChildFile ("Brackenvale/Morrowglass Hall Reverb/Escaped.mgpreset").exists());
    }

    presets::UserPreset saved;
    EXPECT_TRUE (presets::savePreset (folder, "../Up", "Fine", mgl::defaultValues(), false, saved).failed())
        << "a category is one folder name too";
}

TEST (PresetLibrary, AFailedSaveLeavesTheOldFile)
{
    const ScratchDataHome home;
    const auto folder = home.presets();
    presets::UserPreset saved;
    ASSERT_TRUE (presets::savePreset (folder, {}, "Keep", mgl::defaultValues(), false, saved).wasOk());
    // The folder's entries after the first save are the baseline every failed save below must
    // leave unchanged.
    const auto before = home.entriesOf (folder);

    auto other = mgl::defaultValues();
    other[indexOf ("decay")] = 9.0f;

    // Replacing is the caller's decision, made after asking.
    auto result = presets::savePreset (folder, {}, "Keep", other, false, saved);
    EXPECT_TRUE (result.getErrorMessage().contains ("already exists")) << result.getErrorMessage();
    EXPECT_EQ (home.entriesOf (folder), before);

    // A read-only folder: refused by its permission bits, which even root's
    // writes (tests may run as root) would otherwise ignore.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    // This time replacing is allowed, so only the missing write permission can make the save fail.
    result = presets::savePreset (folder, {}, "Keep", other, true, saved);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_TRUE (result.getErrorMessage().contains ("read-only")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("left as it was")) << result.getErrorMessage();
    EXPECT_EQ (home.entriesOf (folder), before) << "no temporary file stays behind either";

    // A read-only preset file.
    ASSERT_EQ (::chmod (saved.file.getFullPathName().toRawUTF8(), 0444), 0);
    result = presets::savePreset (folder, {}, "Keep", other, true, saved);
    ::chmod (saved.file.getFullPathName().toRawUTF8(), 0644);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (home.entriesOf (folder), before);

    // A failure no permission bit explains, whoever runs it: the category's
    // folder is a file, so nothing can be written there.
    ASSERT_TRUE (folder.getChildFile ("Blocked").replaceWithText ("not a folder"));
    result = presets::savePreset (folder, "Blocked", "Keep", other, true, saved);
    EXPECT_TRUE (result.failed());
    // The failed save must not disturb the blocking file's text.
    EXPECT_EQ (folder.getChildFile ("Blocked").loadFileAsString(), "not a folder");

    // And an ordinary replacement goes through.
    ASSERT_TRUE (presets::savePreset (folder, {}, "Keep", other, true, saved).wasOk());
    presets::Preset read;
    ASSERT_TRUE (presets::readFile (saved.file, read).wasOk());
    EXPECT_EQ (read.values[indexOf ("decay")], 9.0f);
}

TEST (PresetLibrary, ListsByCategoryRenamesAndDeletes)
{
    const ScratchDataHome home;
    const auto folder = home.presets();
    presets::UserPreset saved;
    // Two presets at the top level and one in the Drums category.
    for (const auto& [category, name] : { std::pair { "", "beta" }, std::pair { "", "Alpha" }, std::pair { "Drums", "Kick Room" } })
        ASSERT_TRUE (presets::savePreset (folder, category, name, mgl::defaultValues(), false, saved).wasOk());

    // Not listed: hidden files and folders, files without the extension.
    ASSERT_TRUE (folder.getChildFile (".half-written.mgpreset").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile (".git/Old.mgpreset").create().wasOk());

    juce::StringArray paths;
    for (const auto& preset : presets::listUserPresets (folder))
        paths.add (preset.path());
    // The expected order is not plain byte order, in which "Drums/Kick Room" would come before
    // "beta".
    EXPECT_EQ (paths, juce::StringArray ({ "Alpha", "beta", "Drums/Kick Room" }));
    // Only Drums is a category; the hidden .git folder is not.
    EXPECT_EQ (presets::listCategories (folder), juce::StringArray ({ "Drums" }));

    const auto alpha = presets::listUserPresets (folder).front();
    presets::UserPreset renamed;
    // Renaming onto an existing preset's name is refused, as is a name that would leave the
    // folder.
    EXPECT_TRUE (presets::renamePreset (alpha, "beta", renamed).getErrorMessage().contains ("already exists"));
    EXPECT_TRUE (presets::renamePreset (alpha, "../Gamma", renamed).failed());
    ASSERT_TRUE (presets::renamePreset (alpha, "Gamma", renamed).wasOk());
    // A successful rename leaves no file under the old name.
    EXPECT_FALSE (alpha.file.exists());

    presets::Preset read;
    ASSERT_TRUE (presets::readFile (renamed.file, read).wasOk());
    EXPECT_EQ (read.name, "Gamma") << "the name inside the file follows";

    ASSERT_TRUE (presets::deletePreset (renamed).wasOk());
    EXPECT_FALSE (renamed.file.exists());
}

TEST (PresetLibrary, AFileFromAnotherMachineLoadsUnderItsFileName)
{
    const ScratchDataHome home;
    const auto file = home.presets().getChildFile ("Shared/From Friend.mgpreset");
    // create makes the Shared folder and an empty file, which the next line fills.
    ASSERT_TRUE (file.create().wasOk());
    // The root names product and format only, with no version and no name attribute.
    ASSERT_TRUE (file.replaceWithText (presetText (param ("decay", "4.5"), "product=\"Morrowglass Hall Reverb\" format=\"1\"")));

    const auto listed = presets::listUserPresets (home.presets());
    ASSERT_EQ (listed.size(), 1u);
    // A listed preset's path is its category folder and its file name without the extension.
    EXPECT_EQ (listed.front().path(), "Shared/From Friend");

    presets::Preset read;
    ASSERT_TRUE (presets::readFile (listed.front().file, read).wasOk());
    EXPECT_EQ (read.name, "From Friend") << "a file without a name takes its file's";
    EXPECT_EQ (read.values[indexOf ("decay")], 4.5f);
}
