/*
 * Parses the render and ir command lines and prints their help from one table: each row gives an
 * option's name, the value it takes, the commands it belongs to, its help text and the function
 * that stores it in Options. parseOptions looks each argument up among the rows for the current
 * command and passes its value to that function; optionsHelp lists the same rows, then the halls
 * and the parameter table. Because both come from the table, a new option appears in parsing and
 * in the help together.
 */
#include "RenderOptions.h"

#include "Parameters.h"

namespace morrowglass::cli
{
namespace
{
// Whole decimal numbers only: no sign, no hexadecimal, no exponent.
bool isDecimal (const juce::String& text, const char* allowed = "0123456789")
{
    // For example, "512" passes, while "-5", "0x10", "1e3" and the empty string fail. --rate also
    // allows '.'.
    return text.isNotEmpty() && text.containsOnly (allowed);
}

juce::Result setHall (Options& options, const juce::String& value)
{
    return parseHall (value, options.settings.hall);
}

juce::Result addSetting (Options& options, const juce::String& value)
{
    ParameterSetting setting;
    auto result = parseSetting (value, setting);
    if (result.wasOk())
        options.settings.values.push_back (setting);
    return result;
}

juce::Result setBlockSize (Options& options, const juce::String& value)
{
    // The value is parsed first and then checked as text and as a number. The length limit rejects
    // long runs of digits whatever getIntValue makes of them; "0" fails the lower bound.
    options.settings.blockSize = value.getIntValue();
    if (! isDecimal (value) || value.length() > 6 || options.settings.blockSize < 1 || options.settings.blockSize > maxBlockSize)
        return juce::Result::fail ("--block takes a whole number from 1 to " + juce::String (maxBlockSize) + ", got " + value);
    return juce::Result::ok();
}

juce::Result setSampleRate (Options& options, const juce::String& value)
{
    options.sampleRate = value.getDoubleValue();
    // "44100" passes. "7999" is below the range, and "48k" fails the character check before the
    // range is looked at.
    if (! isDecimal (value, "0123456789.") || ! (options.sampleRate >= 8000.0 && options.sampleRate <= 384000.0))
        return juce::Result::fail ("--rate takes a sample rate from 8000 to 384000 Hz, got " + value);
    return juce::Result::ok();
}

// The pointer-to-member template parameter lets one function store any of the File options, with
// the field chosen per row.
template <juce::File Options::*member>
juce::Result setFile (Options& options, const juce::String& value)
{
    // A relative path is resolved against the current working directory at parse time.
    options.*member = fileArgument (value);
    return juce::Result::ok();
}

juce::Result setPresetName (Options& options, const juce::String& value)
{
    options.presetName = value;
    return juce::Result::ok();
}

// A flag's value is always empty, since parseOptions refuses "=" for options that take no value.
juce::Result setFloat (Options& options, const juce::String&)
{
    options.asFloat = true;
    return juce::Result::ok();
}

struct OptionRow
{
    const char* name;
    const char* value; // what it takes, as the help names it; nullptr for a flag
    unsigned commands; // CommandSet
    const char* help;  // one line per '\n'
    juce::Result (*apply) (Options&, const juce::String& value);
};

// In the order the help lists them.
const OptionRow optionTable[] = {
    { "--png", "FILE.png", impulseCommand, "the picture (default: the WAV file's name with .png)", setFile<&Options::picture> },
    { "--rate", "HZ", impulseCommand, "sample rate of the impulse response (default 48000)", setSampleRate },
    { "--hall", "NAME|INDEX", everyRenderingCommand,
      "choose a hall, e.g. --hall \"Cathedral L\" or --hall 20; the hall is\n"
      "loaded in full even if the instance already holds it",
      setHall },
    { "--set", "ID=VALUE", everyRenderingCommand,
      "set a parameter by its ID (repeatable), as a host's value field reads it:\n"
      "in its own unit, with or without the unit, or with the other time unit\n"
      "or a k for thousands, e.g. --set decay=3.2 --set \"decay=750 ms\"\n"
      "--set eqHiCut=12k --set mix=35% --set \"outputGain=-3 dB\"",
      addSetting },
    { "--preset", "NAME|FILE", everyRenderingCommand,
      "load a factory or user preset ('morrowglass presets' lists them) or a\n"
      "preset file; --hall and --set values then change it",
      setPresetName },
    { "--load-state", "FILE", everyRenderingCommand, "start from a saved plug-in state", setFile<&Options::loadState> },
    { "--save-state", "FILE", everyRenderingCommand, "save the plug-in state the render used", setFile<&Options::saveState> },
    { "--save-preset", "FILE", everyRenderingCommand, "save the settings the render used as a preset file (.mgpreset)",
      setFile<&Options::savePreset> },
    { "--block", "N", everyRenderingCommand, "host block size in samples (default 512)", setBlockSize },
    { "--float", nullptr, everyRenderingCommand, "write 32-bit float WAV instead of 24-bit", setFloat },
    { "--plugin", "BUNDLE", everyRenderingCommand,
      "the .vst3 or .lv2 bundle to use (default: the installed VST3,\n"
      "~/.vst3 first)",
      setFile<&Options::bundle> },
};

// A row belonging only to another command is never found, so "--png" under render is reported as
// an unknown option.
const OptionRow* findOption (const juce::String& name, CommandSet command)
{
    for (const auto& row : optionTable)
        if ((row.commands & command) != 0 && name == row.name)
            return &row;
    return nullptr;
}

constexpr int helpColumn = 21;

// Labels are padded to column 20 followed by a space, and continuation lines are indented by
// helpColumn + 2 spaces so they line up under the first line's text.
juce::String optionLines (CommandSet command)
{
    juce::String text;
    for (const auto& row : optionTable)
    {
        if ((row.commands & command) == 0)
            continue;

        const auto label = juce::String (row.name) + (row.value != nullptr ? juce::String (" ") + row.value : juce::String());
        auto lines = juce::StringArray::fromLines (row.help);
        text << "  " << label.paddedRight (' ', helpColumn - 1) << " " << lines[0] << "\n";
        for (int i = 1; i < lines.size(); ++i)
            text << juce::String::repeatedString (" ", helpColumn + 2) << lines[i] << "\n";
    }

    // "--" has no row, since parseOptions handles it itself, so its help line is added by hand.
    text << "  " << juce::String ("--").paddedRight (' ', helpColumn - 1) << " ends the options: what follows are file names\n";
    return text;
}

// Lists one group of parameters, chosen by the automatable flag, each with its ID padded to 15
// characters, its range and its default.
juce::String parameterRows (bool automatable)
{
    juce::String text;
    for (const auto& spec : mgl::parameterTable)
        if (spec.automatable == automatable)
            text << "  " << toJuceString (spec.id).paddedRight (' ', 15) << formatValue (spec.start) << " to "
                 << formatValue (spec.end) << ", " << formatValue (spec.defaultValue) << "\n";
    return text;
}
} // namespace

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::Result parseOptions (const juce::StringArray& args, CommandSet command, Options& options)
{
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Arguments after "--", arguments without a leading '-', and a lone "-" are all
        // positional.
        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            options.positional.add (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // --help only sets a flag, so the remaining arguments are still parsed and checked.
        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            continue;
        }

        // A value follows as the next argument or after '='.
        const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
        const auto* option = findOption (name, command);
        if (option == nullptr)
            return juce::Result::fail ("unknown option " + name);

        juce::String value;
        if (arg.containsChar ('='))
        {
            // A flag written with a value, such as "--float=1", is refused.
            if (option->value == nullptr)
                return juce::Result::fail (name + " takes no value");
            value = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (option->value != nullptr)
        {
            if (i + 1 >= args.size())
                return juce::Result::fail (name + " needs a value (" + option->value + ")");
            // The next argument is taken as the value even if it begins with '-', so "--rate -5"
            // reaches setSampleRate and is refused there.
            value = args[++i];
        }

        if (auto result = option->apply (options, value); result.failed())
            return result;
    }

    return juce::Result::ok();
}

juce::String optionsHelp (CommandSet command)
{
    juce::String text = optionLines (command);
    text << "Settings apply before processing starts, in this order: state, preset, hall, --set values.\n"
            "Without them the fresh instance's settings are used.\n\n"
            "Halls:\n";

    // Halls are listed three to a row: an indent before the first of each row and a line break
    // after the third.
    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
        text << (i % 3 == 0 ? "  " : "") << juce::String ((int) i).paddedLeft (' ', 2) << "  "
             << toJuceString (mgl::hallNames[i]).paddedRight (' ', 18) << (i % 3 == 2 ? "\n" : "");

    text << "\nParameter IDs (range, default):\n"
         << parameterRows (true)
         << "\nInternal parameters (range, default): saved states and the halls set them, and hosts\n"
            "do not offer them for automation; algorithm and pageNum do not change the sound:\n"
         << parameterRows (false);
    return text;
}
} // namespace morrowglass::cli
