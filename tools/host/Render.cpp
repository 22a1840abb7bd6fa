#include "Render.h"

#include "PluginHost.h"
#include "PluginInfo.h"
#include "StateFiles.h"

#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace morrowglass
{
namespace
{
juce::String toJuceString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

// The number a whole argument spells, or nothing: unlike getFloatValue, text
// after the number ("3.2x") or no number at all is an error, not a value.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String formatValue (float value)
{
    return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::AudioProcessor::BusesLayout layoutFor (int inputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}

juce::Result fail (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail ("cannot write " + file.getFullPathName() + ": " + why);
}

// The settings are made on a scratch instance, prepared so that it can run an
// empty block after each step (deliverQueuedChanges), and the instance that
// renders starts from that instance's state, as when a DAW reopens a project.
// On the instance that renders, an LV2 plug-in would hear of the settings
// only in its first block and in the parameter list's order, and a VST3
// plug-in would get each value set by the host again with its first block,
// over whatever a later hall wrote.
juce::Result settleOnScratchInstance (const juce::File& bundle, double sampleRate, const RenderSettings& settings,
                                      juce::MemoryBlock& state)
{
    auto scratch = loadPlugin (bundle, sampleRate, settings.blockSize);
    if (! scratch)
        return juce::Result::fail (scratch.error);

    scratch.instance->prepareToPlay (sampleRate, settings.blockSize);
    auto result = applySettings (*scratch.instance, settings);
    if (result.wasOk())
        result = readPluginState (*scratch.instance, state);

    scratch.instance->releaseResources();
    return result;
}
} // namespace

juce::Result parseHall (const juce::String& text, int& index)
{
    const auto trimmed = text.trim();

    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
        if (trimmed.equalsIgnoreCase (toJuceString (mgl::hallNames[i])))
        {
            index = (int) i;
            return juce::Result::ok();
        }

    if (trimmed.containsOnly ("0123456789") && trimmed.isNotEmpty() && trimmed.length() <= 3
        && trimmed.getIntValue() < (int) mgl::hallNames.size())
    {
        index = trimmed.getIntValue();
        return juce::Result::ok();
    }

    return juce::Result::fail ("unknown hall \"" + text + "\": give a name such as \"Concert Hall L\" or an index from 0 to "
                               + juce::String ((int) mgl::hallNames.size() - 1));
}

juce::Result parseSetting (const juce::String& text, ParameterSetting& setting)
{
    const auto equals = text.indexOfChar ('=');
    if (equals <= 0)
        return juce::Result::fail ("--set needs id=value, got \"" + text + "\"");

    const auto id = text.substring (0, equals).trim();
    const auto valueText = text.substring (equals + 1).trim();
    const auto index = mgl::parameterIndex (id.toStdString());

    if (index < 0)
        return juce::Result::fail ("unknown parameter ID \"" + id + "\" (morrowglass render --help lists them)");

    const auto& spec = mgl::parameterTable[(size_t) index];
    const auto range = formatValue (spec.start) + " to " + formatValue (spec.end);
    const auto number = parseNumber (valueText);

    if (! number)
        return juce::Result::fail (id + ": \"" + valueText + "\" is not a number (range " + range + ")");

    if (*number < spec.start || *number > spec.end)
        return juce::Result::fail (id + "=" + valueText + " is out of range " + range);

    if (spec.kind != mgl::ParameterKind::floating && *number != std::floor (*number))
        return juce::Result::fail (id + " takes a whole number from " + range + ", got " + valueText);

    setting.tableIndex = index;
    setting.value = (float) *number;
    return juce::Result::ok();
}

float normalisedValue (const ParameterSetting& setting)
{
    // Every parameter of the plug-in maps its range linearly onto 0...1.
    const auto& spec = mgl::parameterTable[(size_t) setting.tableIndex];
    return juce::jlimit (0.0f, 1.0f, (setting.value - spec.start) / (spec.end - spec.start));
}

juce::Result applySettings (juce::AudioPluginInstance& instance, const RenderSettings& settings)
{
    if (settings.state)
    {
        if (auto result = writePluginState (instance, *settings.state); result.failed())
            return result;

        // An LV2 plug-in reports what the state changed; its host learns it here.
        deliverQueuedChanges (instance);
    }

    auto parameterFor = [&instance] (int tableIndex) -> juce::AudioProcessorParameter*
    {
        const auto index = findParameterIndex (instance, toJuceString (mgl::parameterTable[(size_t) tableIndex].id));
        return index >= 0 ? instance.getParameters()[index] : nullptr;
    };

    if (settings.hall >= 0)
    {
        const auto algoRow = mgl::parameterIndex ("verbAlgo");
        auto* algo = parameterFor (algoRow);
        if (algo == nullptr)
            return juce::Result::fail ("the plug-in has no hall parameter (is it Morrowglass Hall Reverb?)");

        // Choosing the hall a parameter already holds changes nothing, so the
        // parameter first moves to a different hall; the chosen one then
        // loads in full whatever the instance held before.
        const auto elsewhere = settings.hall == 0 ? 1 : 0;
        algo->setValueNotifyingHost (normalisedValue ({ algoRow, (float) elsewhere }));
        deliverQueuedChanges (instance);
        algo->setValueNotifyingHost (normalisedValue ({ algoRow, (float) settings.hall }));
        deliverQueuedChanges (instance);
    }

    for (const auto& setting : settings.values)
    {
        auto* parameter = parameterFor (setting.tableIndex);
        if (parameter == nullptr)
            return juce::Result::fail ("the plug-in has no parameter "
                                       + toJuceString (mgl::parameterTable[(size_t) setting.tableIndex].id));

        parameter->setValueNotifyingHost (normalisedValue (setting));
        deliverQueuedChanges (instance);
    }

    return juce::Result::ok();
}

juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        return juce::Result::fail (path + " is a directory, not an audio file");

    if (! file.existsAsFile())
        return juce::Result::fail ("no such file: " + path);

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail ("cannot read " + path);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return juce::Result::fail (path + ": unsupported or damaged audio file (WAV and AIFF are supported)");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return juce::Result::fail (path + " has " + juce::String (reader->numChannels)
                                   + " channels; only mono and stereo files can be rendered");

    if (reader->lengthInSamples <= 0)
        return juce::Result::fail (path + " holds no audio");

    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        return juce::Result::fail (path + " has an unsupported sample rate of " + juce::String (reader->sampleRate) + " Hz");

    const auto maxSamples = (juce::int64) (std::numeric_limits<int>::max() / 2) - (juce::int64) (reader->sampleRate * (tailCapSeconds + 1.0));
    if (reader->lengthInSamples > maxSamples)
        return juce::Result::fail (path + " is too long to render in one piece");

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        return juce::Result::fail ("cannot read the audio in " + path);

    sampleRate = reader->sampleRate;
    return juce::Result::ok();
}

juce::AudioBuffer<float> processWithTail (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                          double sampleRate, int blockSize, bool& tailCapped,
                                          const ProgressCallback& progress)
{
    const auto inputLength = input.getNumSamples();
    const auto inputChannels = juce::jmin (input.getNumChannels(), instance.getTotalNumInputChannels());
    const auto bufferChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 2);
    const auto cap = (int) std::ceil (tailCapSeconds * sampleRate);
    const auto floor = juce::Decibels::decibelsToGain (tailFloorDb);

    // Silence shorter than the longest pre-delay plus the early pattern can
    // sit between the input's end and the first reflections; a tail is over
    // only once the output has stayed under the floor for longer than that.
    const auto quietNeeded = (int) std::ceil (0.5 * sampleRate);

    const auto expectedTail = juce::jlimit (0.0, (double) cap, instance.getTailLengthSeconds() * sampleRate);
    const auto expectedTotal = juce::jmax (1.0, inputLength + expectedTail);

    juce::AudioBuffer<float> output (2, inputLength + cap + blockSize);
    output.clear();
    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;

    int done = 0;
    int loudEnd = 0; // one past the last output sample at or above the floor
    tailCapped = false;

    for (;;)
    {
        if (done >= inputLength)
        {
            if (done - juce::jmax (loudEnd, inputLength) >= quietNeeded)
                break;

            if (done - inputLength >= cap)
            {
                tailCapped = true;
                break;
            }
        }

        block.clear();
        for (int c = 0; c < inputChannels; ++c)
            if (done < inputLength)
                block.copyFrom (c, 0, input, c, done, juce::jmin (blockSize, inputLength - done));

        instance.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
        {
            output.copyFrom (c, done, block, juce::jmin (c, block.getNumChannels() - 1), 0, blockSize);

            const auto* samples = block.getReadPointer (juce::jmin (c, block.getNumChannels() - 1));
            for (int i = blockSize; --i >= 0;)
                if (std::abs (samples[i]) >= floor || ! std::isfinite (samples[i]))
                {
                    loudEnd = juce::jmax (loudEnd, done + i + 1);
                    break;
                }
        }

        done += blockSize;

        if (progress)
            progress (juce::jmin (0.99, done / expectedTotal));
    }

    const auto length = juce::jmin (juce::jmax (loudEnd, inputLength), inputLength + cap);
    output.setSize (2, length, true);

    if (progress)
        progress (1.0);

    return output;
}

juce::Result render (const juce::File& bundle, const juce::AudioBuffer<float>& input, double sampleRate,
                     const RenderSettings& settings, RenderResult& result, const ProgressCallback& progress)
{
    if (settings.blockSize < 1 || settings.blockSize > maxBlockSize)
        return juce::Result::fail ("the block size must lie between 1 and " + juce::String (maxBlockSize));

    auto loaded = loadPlugin (bundle, sampleRate, settings.blockSize);
    if (! loaded)
        return juce::Result::fail (loaded.error);

    auto& instance = *loaded.instance;
    auto source = input;

    // A mono file goes to the mono input bus when the plug-in offers one, as
    // a DAW would route a mono track; otherwise both sides get the same signal.
    if (! instance.setBusesLayout (layoutFor (source.getNumChannels())))
    {
        if (source.getNumChannels() == 1)
        {
            source.setSize (2, source.getNumSamples(), true);
            source.copyFrom (1, 0, source, 0, 0, source.getNumSamples());
        }

        if (! instance.setBusesLayout (layoutFor (2)))
            return juce::Result::fail ("the plug-in refuses a stereo input and output");
    }

    if (auto settled = settleOnScratchInstance (bundle, sampleRate, settings, result.state); settled.failed())
        return settled;

    if (auto restored = writePluginState (instance, result.state); restored.failed())
        return restored;

    instance.prepareToPlay (sampleRate, settings.blockSize);
    result.audio = processWithTail (instance, source, sampleRate, settings.blockSize, result.tailCapped, progress);
    instance.releaseResources();
    return juce::Result::ok();
}

juce::AudioBuffer<float> unitImpulse()
{
    juce::AudioBuffer<float> impulse (2, 1);
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    return impulse;
}

juce::Result checkWritable (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    if (file.isDirectory())
        return fail (file, "it is a directory");

    if (! folder.isDirectory())
        return fail (file, "no such directory " + folder.getFullPathName());

    if (! folder.hasWriteAccess())
        return fail (file, "the directory is not writable");

    if (file.exists() && ! file.hasWriteAccess())
        return fail (file, "the file is read-only");

    return juce::Result::ok();
}

juce::Result OutputSet::add (const juce::File& file, const std::function<bool (const juce::File&)>& write)
{
    if (auto writable = checkWritable (file); writable.failed())
        return writable;

    auto temporary = std::make_unique<juce::TemporaryFile> (file, juce::TemporaryFile::useHiddenFile);

    if (! write (temporary->getFile()))
        return fail (file, "writing the temporary file failed (is the disk full?)");

    files.push_back (std::move (temporary));
    return juce::Result::ok();
}

namespace
{
// Runs `write` on a stream to `file` and reports whether every byte landed.
bool writeStream (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! write (stream))
        return false;

    stream.flush();
    return stream.getStatus().wasOk();
}
} // namespace

juce::Result OutputSet::addWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    return add (file, [&] (const juce::File& temporary)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        if (! stream->openedOk())
            return false;

        // The writer takes the stream over and completes the header when it
        // is deleted; the stream's status is checked before that happens.
        auto* rawStream = stream.get();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            rawStream, sampleRate, (unsigned int) audio.getNumChannels(), asFloat ? 32 : 24, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        const auto written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer->flush();
        const auto healthy = rawStream->getStatus().wasOk();
        writer.reset();
        return written && healthy && temporary.getSize() > 44;
    });
}

juce::Result OutputSet::addData (const juce::File& file, const juce::MemoryBlock& data)
{
    return add (file, [&] (const juce::File& temporary)
    {
        return writeStream (temporary, [&] (juce::OutputStream& stream) { return stream.write (data.getData(), data.getSize()); });
    });
}

juce::Result OutputSet::addPng (const juce::File& file, const juce::Image& image)
{
    return add (file, [&] (const juce::File& temporary)
    {
        return writeStream (temporary, [&] (juce::OutputStream& stream)
                            { return juce::PNGImageFormat().writeImageToStream (image, stream); });
    });
}

juce::Result OutputSet::commit()
{
    for (auto& temporary : files)
        if (! temporary->overwriteTargetFileWithTemporary())
            return fail (temporary->getTargetFile(), "renaming the temporary file failed");

    files.clear();
    return juce::Result::ok();
}

juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    OutputSet outputs;
    auto result = outputs.addWav (file, audio, sampleRate, asFloat);
    return result.wasOk() ? outputs.commit() : result;
}

juce::Result writeDataFile (const juce::File& file, const juce::MemoryBlock& data)
{
    OutputSet outputs;
    auto result = outputs.addData (file, data);
    return result.wasOk() ? outputs.commit() : result;
}

juce::Result writePngFile (const juce::File& file, const juce::Image& image)
{
    OutputSet outputs;
    auto result = outputs.addPng (file, image);
    return result.wasOk() ? outputs.commit() : result;
}

juce::File findInstalledBundle()
{
    const juce::String name ("Morrowglass Hall Reverb.vst3");
    const juce::File places[] = { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3"),
                                  juce::File ("/usr/local/lib/vst3"), juce::File ("/usr/lib/vst3") };

    for (const auto& place : places)
        if (place.getChildFile (name).exists())
            return place.getChildFile (name);

    return {};
}
} // namespace morrowglass
