#include "Render.h"

#include "PluginHost.h"
#include "PluginInfo.h"
#include "StateFiles.h"

#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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


// A file stream that counts the bytes a reader asked for beyond the end of
// the file. The framework's WAV and AIFF readers trust the length in the
// header and quietly read zeros where a cut-off file has no data.
class ShortfallCountingStream : public juce::InputStream
{
public:
    explicit ShortfallCountingStream (std::unique_ptr<juce::InputStream> sourceToUse) : source (std::move (sourceToUse)) {}

    // Counting starts here, after the reader has parsed the header (whose
    // chunk search may legitimately read up to the end).
    void startCounting() { counting = true; }
    juce::int64 bytesMissing() const { return missing; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const auto got = source->read (destination, bytes);
        if (counting)
            missing += bytes - juce::jmax (0, got);
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool counting = false;
    juce::int64 missing = 0;
};

juce::AudioProcessor::BusesLayout layoutFor (int inputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}
// Whole blocks of silence, at least `samples` long, whose output is dropped.
void processSilence (juce::AudioPluginInstance& instance, double samples, int blockSize)
{
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 2);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (double done = 0.0; done < samples; done += blockSize)
    {
        block.clear();
        instance.processBlock (block, midi);
    }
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

juce::String formatValue (float value)
{
    // The fewest significant digits that read back as the same float: the
    // limits print as they are written in the table ("0.1", not
    // "0.100000001"), and a printed limit is always accepted.
    char text[32] = {};
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, (double) value);
        if (std::strtof (text, nullptr) == value && std::strchr (text, 'e') == nullptr)
            break;
    }
    return text;
}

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

    // The parameters hold floats, and so do their limits: the value is
    // compared as the float it becomes. As a double, "0.1" lies just below
    // the float 0.1 that is the decay's minimum.
    const auto value = (float) *number;
    if (! (value >= spec.start && value <= spec.end))
        return juce::Result::fail (id + "=" + valueText + " is out of range " + range);

    if (spec.kind != mgl::ParameterKind::floating && *number != std::floor (*number))
        return juce::Result::fail (id + " takes a whole number from " + range + ", got " + valueText);

    setting.tableIndex = index;
    setting.value = value;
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

juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::int64* framesMissing)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        return juce::Result::fail (path + " is a directory, not an audio file");

    if (! file.existsAsFile())
        return juce::Result::fail ("no such file: " + path);

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail ("cannot read " + path);

    auto counter = std::make_unique<ShortfallCountingStream> (std::move (stream));
    auto* counted = counter.get();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (counter)));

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
    counted->startCounting();
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        return juce::Result::fail ("cannot read the audio in " + path);

    if (framesMissing != nullptr)
    {
        // Whole frames: a frame cut in the middle is missing too.
        const auto bytesPerFrame = juce::jmax (1, (int) (reader->numChannels * reader->bitsPerSample / 8));
        *framesMissing = (counted->bytesMissing() + bytesPerFrame - 1) / bytesPerFrame;
    }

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
    processSilence (instance, settings.preRollSeconds * sampleRate, settings.blockSize);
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
