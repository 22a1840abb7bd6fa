#include "RenderCommands.h"

#include "host/DemoSound.h"
#include "host/OutputFaults.h"
#include "host/Render.h"
#include "host/RenderAnalysis.h"
#include "host/RenderPicture.h"
#include "host/StateFiles.h"

#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <iostream>
#include <unistd.h>

namespace morrowglass::cli
{
namespace
{
constexpr int failureStatus = 1;
constexpr int usageStatus = 2;

juce::String toJuceString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

int fail (const juce::String& message)
{
    std::cerr << "morrowglass: " << message << "\n";
    return failureStatus;
}

int usageError (const juce::String& command, const juce::String& message)
{
    std::cerr << "morrowglass " << command << ": " << message << "\n"
              << "try 'morrowglass " << command << " --help'\n";
    return usageStatus;
}

juce::String commonOptionsHelp()
{
    juce::String text;
    text << "  --hall NAME|INDEX    choose a hall, e.g. --hall \"Cathedral L\" or --hall 20; the hall is\n"
            "                       loaded in full even if the instance already holds it\n"
            "  --set ID=VALUE       set a parameter by its ID in its own unit (repeatable), e.g.\n"
            "                       --set decay=3.2 --set mix=35\n"
            "  --load-state FILE    start from a saved plug-in state\n"
            "  --save-state FILE    save the plug-in state the render used\n"
            "  --block N            host block size in samples (default 512)\n"
            "  --float              write 32-bit float WAV instead of 24-bit\n"
            "  --plugin BUNDLE      the .vst3 or .lv2 bundle to use (default: the installed VST3,\n"
            "                       ~/.vst3 first)\n"
            "Settings apply before processing starts, in this order: state, hall, --set values.\n"
            "Without --hall the fresh instance's settings (or the loaded state's) are used.\n\n"
            "Halls:\n";

    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
        text << (i % 3 == 0 ? "  " : "") << juce::String ((int) i).paddedLeft (' ', 2) << "  "
             << toJuceString (mgl::hallNames[i]).paddedRight (' ', 18) << (i % 3 == 2 ? "\n" : "");

    text << "\nParameter IDs (range, default):\n";
    for (const auto& spec : mgl::parameterTable)
        text << "  " << toJuceString (spec.id).paddedRight (' ', 15) << formatValue (spec.start) << " to "
             << formatValue (spec.end) << ", " << formatValue (spec.defaultValue) << "\n";

    return text;
}

juce::String renderHelp()
{
    return "usage: morrowglass render <input> <output.wav> [options]\n\n"
           "Runs a mono or stereo WAV or AIFF file (FLAC and Ogg are not built into this tool) through\n"
           "the plug-in at the file's sample rate, adds the reverb's tail until the output stays below\n"
           "-90 dBFS (at most 30 s) and writes a stereo WAV file (.wav) at the same rate. No output may\n"
           "be the input or another output; an output with NaN or infinity, an implausible level or a\n"
           "tail that does not decay is reported and not written.\n\n"
           "Options:\n"
           + commonOptionsHelp();
}

juce::String impulseHelp()
{
    return "usage: morrowglass ir <output.wav> [options]\n\n"
           "Renders the impulse response of a hall (a full-scale single-sample impulse on both inputs,\n"
           "after 100 ms of silence that let the plug-in's glides settle) to a WAV file and draws it\n"
           "into a PNG picture: level envelope, energy decay curves with the measured RT60 per octave\n"
           "band (125 Hz to 8 kHz) and a spectrogram. Prints the RT60s (n/a where the decay does not\n"
           "cover the range a figure is read from).\n\n"
           "Options:\n"
           "  --png FILE.png       the picture (default: the WAV file's name with .png)\n"
           "  --rate HZ            sample rate of the impulse response (default 48000)\n"
           + commonOptionsHelp();
}

struct Options
{
    juce::StringArray positional;
    RenderSettings settings;
    juce::File loadState, saveState, picture, bundle;
    double sampleRate = 48000.0;
    bool asFloat = false;
    bool help = false;
};

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Reads the arguments of render or ir. Every value is checked here, before
// anything slow happens, so a typing mistake costs no waiting.
juce::Result parseOptions (const juce::StringArray& args, bool impulse, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];

        if (! arg.startsWith ("-") || arg == "-")
        {
            options.positional.add (arg);
            continue;
        }

        if (arg == "--help" || arg == "-h")
        {
            options.help = true;
            continue;
        }

        if (arg == "--float")
        {
            options.asFloat = true;
            continue;
        }

        // Options with a value take it as the next argument or after '='.
        juce::String value;
        if (arg.contains ("="))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
        }
        else
        {
            if (i + 1 >= args.size())
                return juce::Result::fail (arg + " needs a value");
            value = args[++i];
        }

        if (arg == "--hall")
        {
            if (auto result = parseHall (value, options.settings.hall); result.failed())
                return result;
        }
        else if (arg == "--set")
        {
            ParameterSetting setting;
            if (auto result = parseSetting (value, setting); result.failed())
                return result;
            options.settings.values.push_back (setting);
        }
        else if (arg == "--load-state")
            options.loadState = fileArgument (value);
        else if (arg == "--save-state")
            options.saveState = fileArgument (value);
        else if (arg == "--plugin")
            options.bundle = fileArgument (value);
        else if (arg == "--block")
        {
            options.settings.blockSize = value.getIntValue();
            if (! value.containsOnly ("0123456789") || options.settings.blockSize < 1 || options.settings.blockSize > maxBlockSize)
                return juce::Result::fail ("--block takes a whole number from 1 to " + juce::String (maxBlockSize) + ", got " + value);
        }
        else if (impulse && arg == "--png")
            options.picture = fileArgument (value);
        else if (impulse && arg == "--rate")
        {
            options.sampleRate = value.getDoubleValue();
            if (! value.containsOnly ("0123456789.") || options.sampleRate < 8000.0 || options.sampleRate > 384000.0)
                return juce::Result::fail ("--rate takes a sample rate from 8000 to 384000 Hz, got " + value);
        }
        else
            return juce::Result::fail ("unknown option " + arg);
    }

    return juce::Result::ok();
}

struct NamedFile
{
    juce::String role;
    juce::File file;
};

// The formats the tool writes, by the output's extension: it never writes one
// format under another's name.
juce::Result checkOutputFormats (const juce::File& audio, const juce::File& picture)
{
    // A folder in the output's place is reported by the writability check.
    if (! audio.isDirectory() && ! juce::WavAudioFormat().canHandleFile (audio))
        return juce::Result::fail (audio.getFileName() + ": the tool writes WAV files only; give the output a .wav name");

    if (picture != juce::File() && ! picture.hasFileExtension ("png"))
        return juce::Result::fail (picture.getFileName() + ": the picture is a PNG file; give it a .png name");

    return juce::Result::ok();
}

// Every output must be a file of its own: one written over another or over an
// input would lose it (an input is read in full before anything is written,
// so the render would even succeed).
juce::Result checkDistinct (const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& output = outputs[i];
        if (output.file == juce::File())
            continue;

        for (size_t j = 0; j < i; ++j)
            if (outputs[j].file != juce::File() && isSameFile (outputs[j].file, output.file))
                return juce::Result::fail (outputs[j].role + " and " + output.role + " are the same file ("
                                           + output.file.getFullPathName() + "); give each output its own name");

        for (const auto& input : inputs)
            if (input.file != juce::File() && isSameFile (input.file, output.file))
                return juce::Result::fail (output.role + " " + output.file.getFullPathName() + " is " + input.role
                                           + "; writing it would destroy it, so choose another name");
    }

    return juce::Result::ok();
}

// The checks that read files: the state to load, the bundle to use.
juce::Result prepareOptions (Options& options)
{
    if (options.loadState != juce::File())
    {
        juce::MemoryBlock block;
        if (auto result = readStateFile (options.loadState, block); result.failed())
            return result;
        options.settings.state = std::move (block);
    }

    if (options.bundle == juce::File())
    {
        options.bundle = findInstalledBundle();
        if (options.bundle == juce::File())
            return juce::Result::fail ("no installed Morrowglass Hall Reverb.vst3 in ~/.vst3, /usr/local/lib/vst3 or "
                                       "/usr/lib/vst3; install it or pass --plugin <bundle>");
    }
    else if (! options.bundle.exists())
        return juce::Result::fail ("no such plug-in bundle: " + options.bundle.getFullPathName());

    return juce::Result::ok();
}

// A one-line bar on standard error, drawn only for a terminal and only once
// the render has run long enough for waiting to be noticed.
class ProgressBar
{
public:
    ProgressBar() : enabled (isatty (STDERR_FILENO) != 0) {}

    void update (double fraction)
    {
        if (! enabled)
            return;

        // The clock starts with the first block, after the plug-in has loaded.
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (started < 0.0)
            started = now;
        const auto elapsed = (now - started) / 1000.0;
        const auto projected = fraction > 0.0 ? elapsed / fraction : 0.0;

        if (! drawn && ! (elapsed >= 1.0 || (elapsed >= 0.25 && projected > 1.0)))
            return;

        if (drawn && now - lastDraw < 100.0 && fraction < 1.0)
            return;

        lastDraw = now;
        drawn = true;
        constexpr int cells = 30;
        const auto filled = (int) (fraction * cells);
        const auto left = juce::jmax (0.0, projected - elapsed);
        const auto seconds = (int) std::ceil (left);

        juce::String line ("\rrendering [");
        line << juce::String::repeatedString ("=", filled) << juce::String::repeatedString (" ", cells - filled) << "] "
             << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
             << (fraction >= 1.0    ? juce::String ("done     ")
                 : fraction < 0.02 ? juce::String ("--:-- left")
                                   : juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2) + " left ");
        std::cerr << line << std::flush;
    }

    void finish()
    {
        if (drawn)
            std::cerr << "\n";
        drawn = false;
    }

private:
    bool enabled;
    bool drawn = false;
    double started = -1.0;
    double lastDraw = 0.0;
};

// What the render ran with, in words: a chosen hall, a loaded state, or the
// fresh instance (whose parameters hold the defaults, not its hall's values).
juce::String settingsName (const Options& options)
{
    juce::String name;
    if (options.settings.hall >= 0)
        name = toJuceString (mgl::hallNames[(size_t) options.settings.hall]);
    else if (options.settings.state)
        name = "the state in " + options.loadState.getFileName();
    else
        name = "the default settings";

    if (! options.settings.values.empty())
        name << " with " << (int) options.settings.values.size() << " parameter(s) set";

    return name;
}

juce::String hallNameIn (const juce::MemoryBlock& state)
{
    const auto algo = parameterValueInState (state, "verbAlgo");
    const auto index = algo ? (int) *algo : -1;
    return juce::isPositiveAndBelow (index, (int) mgl::hallNames.size()) ? toJuceString (mgl::hallNames[(size_t) index])
                                                                         : juce::String ("unknown hall");
}

juce::String describe (const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    return juce::String (audio.getNumSamples() / sampleRate, 2) + " s, " + juce::String (sampleRate, 0) + " Hz, stereo, "
           + (asFloat ? "32-bit float" : "24-bit");
}

void warnIfClipped (const juce::AudioBuffer<float>& audio, bool asFloat)
{
    const auto peak = audio.getMagnitude (0, audio.getNumSamples());
    if (! asFloat && peak > 1.0f)
        std::cerr << "morrowglass: warning: the output peaks at +"
                  << juce::String (juce::Decibels::gainToDecibels (peak), 1)
                  << " dBFS and was clipped in the 24-bit file; use --float or lower outputGain\n";
}

juce::Result optionalCheck (const juce::File& file)
{
    return file == juce::File() ? juce::Result::ok() : checkWritable (file);
}

juce::Result addState (OutputSet& outputs, const juce::File& file, const juce::MemoryBlock& state)
{
    return file == juce::File() ? juce::Result::ok() : outputs.addData (file, state);
}

// Runs the steps in order and stops at the first that fails.
juce::Result inOrder (std::initializer_list<std::function<juce::Result()>> steps)
{
    for (const auto& step : steps)
        if (auto result = step(); result.failed())
            return result;

    return juce::Result::ok();
}

// A file whose header announces more audio than it holds reads with silence
// in place of what is missing; the render goes on, but the user is told.
void warnIfCutShort (const juce::File& input, juce::int64 framesMissing, int frames, double rate)
{
    if (framesMissing <= 0)
        return;

    std::cerr << "morrowglass: warning: " << input.getFullPathName() << " is cut short: its header announces "
              << juce::String (frames / rate, 3) << " s of audio, but the last " << juce::String (framesMissing / rate, 3)
              << " s (" << juce::String (framesMissing) << " samples per channel) are missing and render as silence\n";
}

float peakOf (const juce::AudioBuffer<float>& audio)
{
    return audio.getMagnitude (0, audio.getNumSamples());
}

juce::Result renderWithProgress (const Options& options, const juce::AudioBuffer<float>& input, double rate, RenderResult& result)
{
    ProgressBar bar;
    auto rendered = render (options.bundle, input, rate, options.settings, result, [&bar] (double f) { bar.update (f); });
    bar.finish();
    return rendered;
}
} // namespace

int runRender (const juce::StringArray& args)
{
    Options options;
    if (auto parsed = parseOptions (args, false, options); parsed.failed())
        return usageError ("render", parsed.getErrorMessage());

    if (options.help)
    {
        std::cout << renderHelp();
        return 0;
    }

    if (options.positional.size() != 2)
        return usageError ("render", "needs an input file and an output file");

    const auto input = fileArgument (options.positional[0]);
    const auto output = fileArgument (options.positional[1]);

    if (auto result = inOrder ({ [&] { return checkOutputFormats (output, {}); },
                                 [&] { return checkDistinct ({ { "the input", input }, { "--load-state", options.loadState } },
                                                             { { "the output", output }, { "--save-state", options.saveState } }); } });
        result.failed())
        return usageError ("render", result.getErrorMessage());

    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    juce::int64 framesMissing = 0;
    if (auto result = inOrder ({ [&] { return prepareOptions (options); },
                                 [&] { return readAudioFile (input, audio, rate, &framesMissing); },
                                 [&] { return checkWritable (output); },
                                 [&] { return optionalCheck (options.saveState); } });
        result.failed())
        return fail (result.getErrorMessage());

    warnIfCutShort (input, framesMissing, audio.getNumSamples(), rate);

    RenderResult rendered;
    if (auto result = renderWithProgress (options, audio, rate, rendered); result.failed())
        return fail (result.getErrorMessage());

    if (const auto fault = findOutputFault (rendered.audio, rate, peakOf (audio), audio.getNumSamples(), rendered.tailCapped);
        fault.isNotEmpty())
        return fail (fault + "; nothing was written");

    OutputSet outputs;
    if (auto result = inOrder ({ [&] { return outputs.addWav (output, rendered.audio, rate, options.asFloat); },
                                 [&] { return addState (outputs, options.saveState, rendered.state); },
                                 [&] { return outputs.commit(); } });
        result.failed())
        return fail (result.getErrorMessage());

    warnIfClipped (rendered.audio, options.asFloat);
    std::cout << "Rendered " << input.getFullPathName() << " through " << settingsName (options) << "\n"
              << "Wrote " << output.getFullPathName() << " (" << describe (rendered.audio, rate, options.asFloat) << ")"
              << (rendered.tailCapped ? ", tail cut at 30 s" : "") << "\n";
    if (options.saveState != juce::File())
        std::cout << "Wrote " << options.saveState.getFullPathName() << " (plug-in state)\n";
    return 0;
}

int runImpulseResponse (const juce::StringArray& args)
{
    Options options;
    if (auto parsed = parseOptions (args, true, options); parsed.failed())
        return usageError ("ir", parsed.getErrorMessage());

    if (options.help)
    {
        std::cout << impulseHelp();
        return 0;
    }

    if (options.positional.size() != 1)
        return usageError ("ir", "needs one output file");

    const auto output = fileArgument (options.positional[0]);
    if (options.picture == juce::File())
        options.picture = output.withFileExtension ("png");

    if (auto result = inOrder ({ [&] { return checkOutputFormats (output, options.picture); },
                                 [&] { return checkDistinct ({ { "--load-state", options.loadState } },
                                                             { { "the output", output }, { "--png", options.picture },
                                                               { "--save-state", options.saveState } }); } });
        result.failed())
        return usageError ("ir", result.getErrorMessage());

    if (auto result = inOrder ({ [&] { return prepareOptions (options); },
                                 [&] { return checkWritable (output); },
                                 [&] { return checkWritable (options.picture); },
                                 [&] { return optionalCheck (options.saveState); } });
        result.failed())
        return fail (result.getErrorMessage());

    // The impulse comes after the glides the plug-in starts when prepared
    // have settled, so the response describes the hall, not the glides.
    const auto rate = options.sampleRate;
    options.settings.preRollSeconds = settlingSeconds;
    const auto impulse = unitImpulse();
    RenderResult rendered;
    if (auto result = renderWithProgress (options, impulse, rate, rendered); result.failed())
        return fail (result.getErrorMessage());

    if (const auto fault = findOutputFault (rendered.audio, rate, peakOf (impulse), impulse.getNumSamples(), rendered.tailCapped);
        fault.isNotEmpty())
        return fail (fault + "; nothing was written");

    const auto analysis = analyseImpulse (rendered.audio, rate);
    const auto hall = options.settings.hall >= 0 || options.settings.state ? hallNameIn (rendered.state)
                                                                            : juce::String ("Default settings");
    const auto decay = parameterValueInState (rendered.state, "decay");
    const auto subtitle = hall + (decay ? juce::String::fromUTF8 ("  \xc2\xb7  decay ") + juce::String (*decay, 2) + " s" : juce::String())
                          + juce::String::fromUTF8 ("  \xc2\xb7  ") + juce::String (rate / 1000.0, 1) + " kHz"
                          + juce::String::fromUTF8 ("  \xc2\xb7  ") + juce::String (rendered.audio.getNumSamples() / rate, 2)
                          + " s to -90 dBFS" + (rendered.tailCapped ? " (cut at 30 s)" : "");
    const auto picture = drawImpulsePicture (rendered.audio, analysis,
                                             juce::String::fromUTF8 ("Morrowglass Hall Reverb \xe2\x80\x94 impulse response"), subtitle);

    OutputSet outputs;
    if (auto result = inOrder ({ [&] { return outputs.addWav (output, rendered.audio, rate, options.asFloat); },
                                 [&] { return outputs.addPng (options.picture, picture); },
                                 [&] { return addState (outputs, options.saveState, rendered.state); },
                                 [&] { return outputs.commit(); } });
        result.failed())
        return fail (result.getErrorMessage());

    warnIfClipped (rendered.audio, options.asFloat);
    std::cout << "Impulse response of " << settingsName (options) << "\n\n" << formatReverbTimes (analysis) << "\n"
              << "Wrote " << output.getFullPathName() << " (" << describe (rendered.audio, rate, options.asFloat) << ")\n"
              << "Wrote " << options.picture.getFullPathName() << "\n";
    if (options.saveState != juce::File())
        std::cout << "Wrote " << options.saveState.getFullPathName() << " (plug-in state)\n";
    return 0;
}

int runMakeDemo (const juce::StringArray& args)
{
    if (args.size() != 1 || args[0].startsWith ("-"))
    {
        std::cerr << "usage: morrowglass make-demo <output.wav>   (48 kHz stereo 24-bit demo phrase)\n";
        return args.size() == 1 && (args[0] == "--help" || args[0] == "-h") ? 0 : usageStatus;
    }

    constexpr double rate = 48000.0;
    const auto output = fileArgument (args[0]);
    if (auto result = checkOutputFormats (output, {}); result.failed())
        return usageError ("make-demo", result.getErrorMessage());

    if (auto result = writeWavFile (output, makeDemoSound (rate), rate, false); result.failed())
        return fail (result.getErrorMessage());

    std::cout << "Wrote " << output.getFullPathName() << "\n";
    return 0;
}
} // namespace morrowglass::cli
