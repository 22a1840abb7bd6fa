/*
 * Reads and writes preset files: an XML root carrying product, version, format and name
 * attributes, with one PARAM child per sound parameter. Reading refuses a file at the first failed
 * check, roughly cheapest first. readFile checks that the path is a file, its size and that it can
 * be read; parse checks the bytes, then runs a pre-scan before the XML parser, refuses any parse
 * error, checks identity and checks that the root is closed. Values absent from the file keep
 * their defaults. Every refusal is a Result whose message is meant for the user. format writes
 * each value with the fewest digits that read back to the same float, so files written here parse
 * back to the same values.
 */
#include "PresetFile.h"

#include "StateBlock.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <optional>
#include <sstream>

namespace mgl::presets
{
namespace
{
constexpr const char* rootTag = "MorrowglassPreset";
constexpr const char* parameterTag = "PARAM";

// A preset has two levels of elements.
constexpr int maxNestingDepth = 4;

// The number a whole attribute spells, or nothing: "3.2x" or "" is no value.
// The framework's reader, unlike strtod, ignores the host's locale.
std::optional<double> readNumber (const juce::String& text)
{
    // Whitespace around the number is allowed.
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    if (p.isEmpty())
        return std::nullopt;

    // The reader advances p past what it consumed. Anything left over, such as the "x" of "3.2x",
    // refuses the text, and so do infinities and NaN.
    const auto value = juce::CharacterFunctions::readDoubleValue (p);
    if (! p.isEmpty() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String describeSize (juce::int64 bytes)
{
    // Below 10240 bytes the size is shown in bytes; otherwise it is shown in whole KB rounded
    // down, so 20000 bytes shows as "19 KB".
    return bytes < 10 * 1024 ? juce::String (bytes) + " bytes" : juce::String (bytes / 1024) + " KB";
}

// The checks that need no parsing: size, and whether the bytes are text.
juce::Result checkBytes (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() == 0)
        return juce::Result::fail ("the file is empty");

    if ((juce::int64) bytes.getSize() > maxFileBytes)
        return juce::Result::fail ("the file holds " + describeSize ((juce::int64) bytes.getSize())
                                   + ", far more than a preset (at most " + describeSize (maxFileBytes) + ")");

    const auto* data = static_cast<const char*> (bytes.getData());
    // NUL bytes are looked for across the whole block on their own. The UTF-8 check is then given
    // the block's full size.
    if (std::memchr (data, 0, bytes.getSize()) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (data, (int) bytes.getSize()))
        return juce::Result::fail ("the file holds binary data, not a preset's text");

    return juce::Result::ok();
}

juce::Result checkIdentity (const juce::XmlElement& root)
{
    if (! root.hasTagName (rootTag))
        return juce::Result::fail ("the file is XML, but not a preset of " + toJuceString (productName) + " (its root element is <"
                                   + root.getTagName() + ">)");

    const auto product = root.getStringAttribute ("product");
    if (product.isEmpty())
        return juce::Result::fail ("the file does not name the product it is for");

    // The product string goes through cleanName before it appears in the message, removing control
    // characters and limiting its length.
    if (product != toJuceString (productName))
        return juce::Result::fail ("the file is a preset for \"" + cleanName (product) + "\", not for " + toJuceString (productName));

    const auto format = readNumber (root.getStringAttribute ("format"));
    // The format must be a whole number of at least 1: "0", "1.5" and "abc" are all refused.
    if (! format || *format < 1.0 || *format != std::floor (*format))
        return juce::Result::fail ("the file has no valid format version");

    // Formats up to this build's formatVersion are read. Only a newer one is refused, and the
    // message names both versions.
    if (*format > formatVersion)
        return juce::Result::fail ("the file was saved by a newer version of " + toJuceString (productName) + " (version "
                                   + cleanName (root.getStringAttribute ("version")) + ", preset format "
                                   + juce::String ((juce::int64) *format) + "; this version " + toJuceString (productVersion)
                                   + " reads format " + juce::String (formatVersion) + ")");

    return juce::Result::ok();
}

// Every value starts at its default; each PARAM with a known ID and a number
// replaces it, clamped to the parameter's range.
ParameterValues readValues (const juce::XmlElement& root)
{
    auto values = defaultValues();

    for (auto* child : root.getChildWithTagNameIterator (parameterTag))
    {
        // IDs not in the table, and parameters that are not sound parameters, are skipped, so a
        // file can only set sound parameters.
        const auto index = parameterIndex (child->getStringAttribute ("id").toStdString());
        if (index < 0 || ! isSoundParameter ((std::size_t) index))
            continue;

        // A value that is not a number leaves the default in place. If an ID repeats, the later
        // PARAM wins.
        if (const auto number = readNumber (child->getStringAttribute ("value")))
            values[(std::size_t) index] = clampToRange (parameterTable[(std::size_t) index], (float) *number);
    }

    return values;
}
} // namespace

juce::String toJuceString (std::string_view text)
{
    // The length is passed explicitly, so the view need not be null-terminated.
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

juce::String cleanName (const juce::String& name)
{
    juce::String printable;
    // Drops characters below space and DEL. The result is trimmed, cut to maxNameLength, then
    // trimmed again, so the cut cannot leave trailing spaces.
    for (auto c : name)
        if (c >= 0x20 && c != 0x7f)
            printable += c;

    return printable.trim().substring (0, maxNameLength).trim();
}

juce::String shortestText (float value)
{
    // Plain decimals ("250", not "2.5e+02") for people reading the file.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::ostringstream text;
        // The classic locale always writes '.' as the decimal point, whatever the host's locale.
        text.imbue (std::locale::classic());
        text.precision (digits);
        text << (double) value;

        const auto candidate = juce::String (text.str());
        if (const auto back = readNumber (candidate); back && (float) *back == value && ! candidate.containsChar ('e'))
            return candidate;
    }

    // This fallback is for values whose short forms all use an exponent. Fixed notation always
    // writes a point, so trimming zeros stops there before the point itself goes:
    // "10000000000.000000000000" becomes "10000000000".
    std::ostringstream text;
    text.imbue (std::locale::classic());
    text << std::fixed;
    text.precision (12);
    text << (double) value;
    return juce::String (text.str()).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::Result parse (const juce::MemoryBlock& bytes, Preset& preset)
{
    if (auto checked = checkBytes (bytes); checked.failed())
        return checked;

    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // This pre-scan runs before the XML parser ever sees the text.
    if (! state::isSafeToParse (text, maxNestingDepth))
        return juce::Result::fail ("the file's XML nests deeper than a preset's, or holds markup a preset never has");

    // The framework's parser carries on past some faults (an element never
    // closed, as in a file cut short); any fault at all refuses the file.
    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    const auto root = document.getDocumentElement();
    // A returned root is not enough: any parse error message refuses the file.
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return juce::Result::fail ("the file is not complete XML (" + document.getLastParseError()
                                   + "): it may have been cut short or damaged");

    if (auto identified = checkIdentity (*root); identified.failed())
        return identified;

    // The parser also takes a root element that is never closed: a file cut
    // after one of its values would load the values before the cut.
    const auto end = juce::String::fromUTF8 (text.data(), (int) text.size()).trimEnd();
    // The text must end with the root's closing tag, or be a self-closing root with no children.
    // Such an empty preset loads with every value at its default.
    if (! end.endsWith ("</" + juce::String (rootTag) + ">") && ! (end.endsWith ("/>") && root->getNumChildElements() == 0))
        return juce::Result::fail ("the file ends before its preset does: it may have been cut short");

    // The caller's preset is written only here, after every check has passed.
    preset = { cleanName (root->getStringAttribute ("name")), readValues (*root) };
    return juce::Result::ok();
}

juce::Result readFile (const juce::File& file, Preset& preset)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        return juce::Result::fail (path + " is a folder, not a preset file");

    if (! file.existsAsFile())
        return juce::Result::fail ("no such preset file: " + path);

    // The size is checked before anything is read: a huge file is not loaded
    // into memory just to be refused.
    if (file.getSize() > maxFileBytes)
        return juce::Result::fail (path + " is not a preset: the file holds " + describeSize (file.getSize())
                                   + ", far more than a preset (at most " + describeSize (maxFileBytes) + ")");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return juce::Result::fail ("cannot read " + path);

    Preset read;
    if (auto parsed = parse (bytes, read); parsed.failed())
        return juce::Result::fail (path + " is not a preset: " + parsed.getErrorMessage());

    // A file whose name attribute is empty, or made empty by cleanName, takes its file name
    // without extension.
    if (read.name.isEmpty())
        read.name = cleanName (file.getFileNameWithoutExtension());

    // The caller's preset changes only on success; on failure it keeps what it held.
    preset = read;
    return juce::Result::ok();
}

juce::String format (const Preset& preset)
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("product", toJuceString (productName));
    root.setAttribute ("version", toJuceString (productVersion));
    root.setAttribute ("format", formatVersion);
    root.setAttribute ("name", preset.name);

    // Writes one PARAM for each sound parameter, in table order, including those at their
    // defaults.
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
    {
        if (! isSoundParameter (i))
            continue;

        auto* child = root.createNewChildElement (parameterTag);
        child->setAttribute ("id", toJuceString (parameterTable[i].id));
        child->setAttribute ("value", shortestText (preset.values[i]));
    }

    return root.toString();
}
} // namespace mgl::presets
