/*
 * Implements the render, ir and make-demo sub-commands. render and ir follow the same path: parse
 * the options, check the output names and formats without touching any file, then resolve the
 * preset, state and bundle and check that each output is writable, stream the render into a WAV
 * writer with a progress bar, and finally hand all outputs to one OutputSet that commits them
 * together. Checks on names alone end with the usage status; failures after files are read end
 * with the failure status. make-demo writes a generated demo phrase without loading the plug-in.
 */
#include "RenderCommands.h"
#include "PresetCommands.h"

#include "ProgressBar.h"
#include "RenderOptions.h"

#include "host/DemoSound.h"
#include "host/Render.h"
#include "host/RenderAnalysis.h"
#include "host/RenderPicture.h"
#include "host/StateFiles.h"

#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <iostream>

namespace morrowglass::cli
{
namespace
{
// Exit status for failures that come from files, the plug-in or the render.
constexpr int failureStatus = 1;
// Exit status for a malformed command line; a help hint goes with it.
constexpr int usageStatus = 2;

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

juce::String renderHelp()
{
    return "usage: morrowglass render <input> <output.wav> [options]\n\n"
           "Runs a mono or stereo WAV or AIFF file (FLAC and Ogg are not built into this tool) through\n"
           "the plug-in at the file's sample rate, adds the reverb's tail until the output stays below\n"
           "-90 dBFS (at most 30 s) and writes a stereo WAV file (.wav) at the same rate. The file is\n"
           "read, rendered and written block by block, so inputs of any length fit in memory. No output\n"
           "may be the input or another output; an output with NaN or infinity, an implausible level or\n"
           "a tail that does not decay is reported and not written.\n\n"
           "Options:\n"
           + optionsHelp (renderCommand);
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
           + optionsHelp (impulseCommand);
}

// An input or output file together with the words a message uses for it, such as "the output" or
// "--save-state".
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

    // An empty picture means there is none to check; render and make-demo always pass an empty
    // picture.
    if (picture != juce::File() && ! picture.hasFileExtension ("png"))
        return juce::Result::fail (picture.getFileName() + ": the picture is a PNG file; give it a .png name");

    return juce::Result::ok();
}

// Every output must be a file of its own: one written over another or over an
// input would lose it (the output replaces its target only at the end, so the
// render would even succeed).
juce::Result checkDistinct (const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs)
{
    // Each output is compared only with the outputs before it, so each pair is checked once.
    // Entries for options that were not given hold an empty File and are skipped. For example,
    // "x.wav --save-state x.wav" reports "the output and --save-state are the same file".
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& output = outputs[i];
        if (output.file == juce::File())
            continue;

        for (size_t j = 0; j < i; ++j)
            if (outputs[j].file != juce::File() && isSameFile (outputs[j].file, output.file))
                return juce::Result::fail (outputs[j].role + " and " + output.role + " are the same file ("
                                           + output.file.getFullPathName() + "); give each output its own name");

        // An output that is also an input, such as the input file or --load-state, is refused
        // before anything is opened.
        for (const auto& input : inputs)
            if (input.file != juce::File() && isSameFile (input.file, output.file))
                return juce::Result::fail (output.role + " " + output.file.getFullPathName() + " is " + input.role
                                           + "; writing it would destroy it, so choose another name");
    }

    return juce::Result::ok();
}

// The checks that read files: the state and preset to load, the bundle to use.
juce::Result prepareOptions (Options& options)
{
    // The preset is resolved to its own name, so later messages and the picture's subtitle show
    // that name rather than what the user typed. Its values become settings with the hall first.
    if (options.presetName.isNotEmpty())
    {
        mgl::presets::Preset preset;
        if (auto result = findPreset (options.presetName, preset); result.failed())
            return result;
        options.presetName = preset.name;
        options.settings.preset = settingsFor (preset.values);
    }

    // The state is read into memory here, so a missing or unreadable state file stops the command
    // before any audio is opened.
    if (options.loadState != juce::File())
    {
        juce::MemoryBlock block;
        if (auto result = readStateFile (options.loadState, block); result.failed())
            return result;
        options.settings.state = std::move (block);
    }

    // With no --plugin, an installed bundle is searched for; a bundle given explicitly only has to
    // exist at this point.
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

// What the render ran with, in words: a chosen hall, a loaded state, or the
// fresh instance (whose parameters hold the defaults, not its hall's values).
juce::String settingsName (const Options& options)
{
    juce::String name;
    // The checks run hall, then preset, then state. Settings are applied as state, preset, hall,
    // so this names the last whole set of values the instance received.
    if (options.settings.hall >= 0)
        name = toJuceString (mgl::hallNames[(size_t) options.settings.hall]);
    else if (! options.settings.preset.empty())
        name = "the preset \"" + options.presetName + "\"";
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
    // A missing "verbAlgo" value gives -1. Any index outside hallNames, after the cast truncates
    // the value, is reported as an unknown hall.
    const auto algo = parameterValueInState (state, "verbAlgo");
    const auto index = algo ? (int) *algo : -1;
    return juce::isPositiveAndBelow (index, (int) mgl::hallNames.size()) ? toJuceString (mgl::hallNames[(size_t) index])
                                                                         : juce::String ("unknown hall");
}

juce::String describe (juce::int64 length, double sampleRate, bool asFloat)
{
    // For example, 96000 frames at 48000 Hz described as 24-bit reads "2.00 s, 48000 Hz, stereo,
    // 24-bit".
    return juce::String ((double) length / sampleRate, 2) + " s, " + juce::String (sampleRate, 0) + " Hz, stereo, "
           + (asFloat ? "32-bit float" : "24-bit");
}

void warnIfClipped (float peak, bool asFloat)
{
    // Only the 24-bit file can clip. A float file keeps peaks above full scale, so it gets no
    // warning. For example, a peak of 1.5 is reported as +3.5 dBFS.
    if (! asFloat && peak > 1.0f)
        std::cerr << "morrowglass: warning: the output peaks at +"
                  << juce::String (juce::Decibels::gainToDecibels (peak), 1)
                  << " dBFS and was clipped in the 24-bit file; use --float or lower outputGain\n";
}

juce::Result optionalCheck (const juce::File& file)
{
    // An output option that was not given needs no writability check.
    return file == juce::File() ? juce::Result::ok() : checkWritable (file);
}

juce::Result addState (OutputSet& outputs, const juce::File& file, const juce::MemoryBlock& state)
{
    // The state is queued with the other outputs only when --save-state named a file, so it is
    // committed with them.
    return file == juce::File() ? juce::Result::ok() : outputs.addData (file, state);
}

void reportSaved (const Options& options)
{
    if (options.saveState != juce::File())
        std::cout << "Wrote " << options.saveState.getFullPathName() << " (plug-in state)\n";
    if (options.savePreset != juce::File())
        std::cout << "Wrote " << options.savePreset.getFullPathName() << " (preset)\n";
}

// Runs the steps in order and stops at the first that fails.
juce::Result inOrder (std::initializer_list<std::function<juce::Result()>> steps)
{
    // Each step is a lambda that runs only when reached, so a later step sees what earlier steps
    // changed. For example, prepareOptions fills in the bundle before anything uses it.
    for (const auto& step : steps)
        if (auto result = step(); result.failed())
            return result;

    return juce::Result::ok();
}

// A file whose header announces more audio than it holds is rendered as far
// as it goes; the user is told what is missing.
void warnIfCutShort (const juce::File& input, const AudioFileLayout& layout)
{
    // For example, if the header announces 72000 frames at 48000 Hz but only 48000 are present,
    // the warning says 1.500 s was announced, the last 0.500 s is missing, and 1.000 s is
    // rendered.
    if (layout.framesMissing <= 0)
        return;

    const auto rate = layout.sampleRate;
    std::cerr << "morrowglass: warning: " << input.getFullPathName() << " is cut short: its header announces "
              << juce::String ((double) (layout.frames + layout.framesMissing) / rate, 3) << " s of audio, but the last "
              << juce::String ((double) layout.framesMissing / rate, 3) << " s (" << juce::String (layout.framesMissing)
              << " samples per channel) are missing; the " << juce::String ((double) layout.frames / rate, 3)
              << " s it holds are rendered\n";
}

juce::Result renderWithProgress (const Options& options, juce::AudioFormatReader& input, const OutputWriter& output,
                                 StreamedRender& result)
{
    ProgressBar bar;
    // finish runs whether or not the render succeeded, so any error message that follows starts on
    // a line of its own instead of after the bar.
    auto rendered = render (options.bundle, input, options.settings, output, result, [&bar] (double f) { bar.update (f); });
    bar.finish();
    return rendered;
}
} // namespace

int runRender (const juce::StringArray& args)
{
    Options options;
    // Parsing stops at the first bad option, so an unknown option is reported even when --help is
    // also given.
    if (auto parsed = parseOptions (args, renderCommand, options); parsed.failed())
        return usageError ("render", parsed.getErrorMessage());

    if (options.help)
    {
        std::cout << renderHelp();
        return 0;
    }

    // Exactly one input and one output; anything after "--" also counts here.
    if (options.positional.size() != 2)
        return usageError ("render", "needs an input file and an output file");

    const auto input = fileArgument (options.positional[0]);
    const auto output = fileArgument (options.positional[1]);

    // These checks look only at names and options, so a mistyped command line is rejected before
    // any file is read or the plug-in is loaded.
    if (auto result = inOrder ({ [&] { return checkOutputFormats (output, {}); },
                                 [&] { return checkPresetFileName (options.savePreset); },
                                 [&] { return checkDistinct ({ { "the input", input }, { "--load-state", options.loadState } },
                                                             { { "the output", output }, { "--save-state", options.saveState },
                                                               { "--save-preset", options.savePreset } }); } });
        result.failed())
        return usageError ("render", result.getErrorMessage());

    OpenedAudioFile opened;
    // prepareOptions comes first, so errors in the preset, the state or the bundle are reported
    // before the input is opened. The output checks follow, so nothing is rendered that could not
    // be written.
    if (auto result = inOrder ({ [&] { return prepareOptions (options); },
                                 [&] { return openAudioFile (input, opened); },
                                 [&] { return checkWritable (output); },
                                 [&] { return optionalCheck (options.saveState); },
                                 [&] { return optionalCheck (options.savePreset); } });
        result.failed())
        return fail (result.getErrorMessage());

    // A truncated input only produces a warning; the frames it holds are rendered.
    warnIfCutShort (input, opened.layout);

    // The output is written while the render runs, into a temporary file
    // that only becomes the output once the render is complete and sound.
    const auto rate = opened.layout.sampleRate;
    WavOutput wav;
    // The output is stereo at the input's rate, whatever the input's channel count.
    if (auto result = wav.open (output, rate, 2, options.asFloat); result.failed())
        return fail (result.getErrorMessage());

    StreamedRender rendered;
    // The render hands each processed block to this writer as it is produced, so the whole output
    // is never held in memory.
    if (auto result = renderWithProgress (options, *opened.reader, [&wav] (auto& block, int start, int count)
                                          { return wav.write (block, start, count); }, rendered);
        result.failed())
        return fail (result.getErrorMessage());

    // A fault found in the rendered output ends the command here, before the WAV file is finished
    // and before any output is committed.
    if (rendered.fault.isNotEmpty())
        return fail (rendered.fault + "; nothing was written");

    OutputSet outputs;
    // wav.finish must run before wav is moved into the set. The state and the preset both come
    // from the state the render returned. Committing is the last step, so a failure in any earlier
    // step leaves no output in place.
    if (auto result = inOrder ({ [&] { return wav.finish(); },
                                 [&] { return outputs.add (std::move (wav)); },
                                 [&] { return addState (outputs, options.saveState, rendered.state); },
                                 [&] { return addPreset (outputs, options.savePreset, rendered.state); },
                                 [&] { return outputs.commit(); } });
        result.failed())
        return fail (result.getErrorMessage());

    // The warning comes after the commit, so it is given only for a file that was actually
    // written.
    warnIfClipped (rendered.outputPeak, options.asFloat);
    std::cout << "Rendered " << input.getFullPathName() << " through " << settingsName (options) << "\n"
              << "Wrote " << output.getFullPathName() << " (" << describe (rendered.length, rate, options.asFloat) << ")"
              << (rendered.tailCapped ? ", tail cut at 30 s" : "") << "\n";
    reportSaved (options);
    return 0;
}

int runImpulseResponse (const juce::StringArray& args)
{
    Options options;
    if (auto parsed = parseOptions (args, impulseCommand, options); parsed.failed())
        return usageError ("ir", parsed.getErrorMessage());

    if (options.help)
    {
        std::cout << impulseHelp();
        return 0;
    }

    if (options.positional.size() != 1)
        return usageError ("ir", "needs one output file");

    const auto output = fileArgument (options.positional[0]);
    // Without --png, the picture takes the WAV name with a .png extension, so "hall.wav" gives
    // "hall.png".
    if (options.picture == juce::File())
        options.picture = output.withFileExtension ("png");

    // ir has no input file, so only --load-state is guarded against being overwritten. The picture
    // is checked as a PNG name and as a distinct output.
    if (auto result = inOrder ({ [&] { return checkOutputFormats (output, options.picture); },
                                 [&] { return checkPresetFileName (options.savePreset); },
                                 [&] { return checkDistinct ({ { "--load-state", options.loadState } },
                                                             { { "the output", output }, { "--png", options.picture },
                                                               { "--save-state", options.saveState },
                                                               { "--save-preset", options.savePreset } }); } });
        result.failed())
        return usageError ("ir", result.getErrorMessage());

    // The picture always has a name by now, so it is checked directly rather than through
    // optionalCheck.
    if (auto result = inOrder ({ [&] { return prepareOptions (options); },
                                 [&] { return checkWritable (output); },
                                 [&] { return checkWritable (options.picture); },
                                 [&] { return optionalCheck (options.saveState); },
                                 [&] { return optionalCheck (options.savePreset); } });
        result.failed())
        return fail (result.getErrorMessage());

    // The impulse comes after the glides the plug-in starts when prepared
    // have settled, so the response describes the hall, not the glides.
    const auto rate = options.sampleRate;
    options.settings.preRollSeconds = settlingSeconds;
    const auto impulse = unitImpulse();
    // The impulse is served through an audio reader, so the impulse response goes through the same
    // streamed render as a file input.
    const auto input = createBufferReader (impulse, rate);
    WavOutput wav;
    if (auto result = wav.open (output, rate, 2, options.asFloat); result.failed())
        return fail (result.getErrorMessage());

    // The response is also kept for its analysis and picture: it ends with
    // its tail, at most 30 s after the impulse.
    OutputCollector collector;
    // Each block is kept only after it has been written successfully. A write error is returned as
    // it is, which ends the render.
    auto writeAndKeep = [&] (const juce::AudioBuffer<float>& block, int start, int count)
    {
        auto written = wav.write (block, start, count);
        return written.wasOk() ? collector.add (block, start, count) : written;
    };

    StreamedRender rendered;
    if (auto result = renderWithProgress (options, *input, writeAndKeep, rendered); result.failed())
        return fail (result.getErrorMessage());

    if (rendered.fault.isNotEmpty())
        return fail (rendered.fault + "; nothing was written");

    const auto response = collector.take();
    const auto analysis = analyseImpulse (response, rate);
    // A preset without --hall is named after the preset. A chosen hall or a loaded state is named
    // from the hall index in the returned state, since a state carries no preset name. Otherwise
    // the label is "Default settings".
    const auto hall = options.settings.hall < 0 && ! options.settings.preset.empty() ? options.presetName
                      : options.settings.hall >= 0 || options.settings.state        ? hallNameIn (rendered.state)
                                                                                     : juce::String ("Default settings");
    // The decay is read from the returned state and may be absent, in which case the subtitle
    // leaves it out.
    const auto decay = parameterValueInState (rendered.state, "decay");
    // The subtitle joins the hall label, the decay if present, the rate in kHz (48000 gives "48.0
    // kHz") and the response length in seconds. The note on the cut appears only when the tail was
    // capped.
    const auto subtitle = hall + (decay ? juce::String::fromUTF8 ("  \xc2\xb7  decay ") + juce::String (*decay, 2) + " s" : juce::String())
                          + juce::String::fromUTF8 ("  \xc2\xb7  ") + juce::String (rate / 1000.0, 1) + " kHz"
                          + juce::String::fromUTF8 ("  \xc2\xb7  ") + juce::String (response.getNumSamples() / rate, 2)
                          + " s to -90 dBFS" + (rendered.tailCapped ? " (cut at 30 s)" : "");
    const auto picture = drawImpulsePicture (response, analysis,
                                             juce::String::fromUTF8 ("Morrowglass Hall Reverb \xe2\x80\x94 impulse response"), subtitle);

    OutputSet outputs;
    // The picture is queued with the WAV file, state and preset, so all of them are committed
    // together or not at all.
    if (auto result = inOrder ({ [&] { return wav.finish(); },
                                 [&] { return outputs.add (std::move (wav)); },
                                 [&] { return outputs.addPng (options.picture, picture); },
                                 [&] { return addState (outputs, options.saveState, rendered.state); },
                                 [&] { return addPreset (outputs, options.savePreset, rendered.state); },
                                 [&] { return outputs.commit(); } });
        result.failed())
        return fail (result.getErrorMessage());

    warnIfClipped (rendered.outputPeak, options.asFloat);
    // The RT60 table comes from the analysis that was drawn into the picture, so the printed
    // figures match it.
    std::cout << "Impulse response of " << settingsName (options) << "\n\n" << formatReverbTimes (analysis) << "\n"
              << "Wrote " << output.getFullPathName() << " (" << describe (rendered.length, rate, options.asFloat) << ")\n"
              << "Wrote " << options.picture.getFullPathName() << "\n";
    reportSaved (options);
    return 0;
}

int runMakeDemo (const juce::StringArray& args)
{
    // make-demo takes exactly one argument, a file name. An argument starting with '-' always
    // shows the usage line.
    if (args.size() != 1 || args[0].startsWith ("-"))
    {
        std::cerr << "usage: morrowglass make-demo <output.wav>   (48 kHz stereo 24-bit demo phrase)\n";
        // Asking for help ends with status 0; any other wrong use ends with the usage status.
        return args.size() == 1 && (args[0] == "--help" || args[0] == "-h") ? 0 : usageStatus;
    }

    constexpr double rate = 48000.0;
    const auto output = fileArgument (args[0]);
    // Only the output name is checked here; the demo sound is generated in memory and written in
    // one call.
    if (auto result = checkOutputFormats (output, {}); result.failed())
        return usageError ("make-demo", result.getErrorMessage());

    if (auto result = writeWavFile (output, makeDemoSound (rate), rate, false); result.failed())
        return fail (result.getErrorMessage());

    std::cout << "Wrote " << output.getFullPathName() << "\n";
    return 0;
}
} // namespace morrowglass::cli
