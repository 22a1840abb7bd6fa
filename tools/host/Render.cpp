#include "Render.h"

#include "OutputFaults.h"
#include "PluginHost.h"
#include "PluginInfo.h"
#include "StateFiles.h"

#include "ParameterText.h"
#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace morrowglass
{
namespace
{
// The unit a parameter's values are given in, for messages: " s", " Hz", or
// nothing for the parameters that have none.
juce::String unitName (const mgl::ParameterSpec& spec)
{
    return mgl::formatParameterValue (spec, spec.start).fromFirstOccurrenceOf (" ", true, false).replace (" kHz", " Hz");
}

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

juce::String toJuceString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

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

    // The hall selector takes a hall's name, as a host's menu shows them.
    if (int hall = -1; spec.kind == mgl::ParameterKind::choice && parseHall (valueText, hall).wasOk())
    {
        setting = { index, (float) hall };
        return juce::Result::ok();
    }

    // Read as a host's value field reads it, units and shorthand included;
    // only what a host would quietly read as 0, or read past, is refused.
    const auto reading = mgl::readParameterText (spec, valueText);

    if (! reading.hasNumber)
        return juce::Result::fail (id + ": \"" + valueText + "\" is not a number (range " + range + ")");

    if (! reading.suffixKnown)
        return juce::Result::fail (id + ": \"" + valueText + "\" is not a decimal number with a unit " + id
                                   + " takes (range " + range + unitName (spec) + ")");

    // The parameters hold floats, and so do their limits: the value is
    // compared as the float it becomes. As a double, "0.1" lies just below
    // the float 0.1 that is the decay's minimum.
    const auto value = (float) reading.value;
    if (! (value >= spec.start && value <= spec.end))
        return juce::Result::fail (id + "=" + valueText + " is out of range " + range);

    if (spec.kind != mgl::ParameterKind::floating && reading.value != std::floor (reading.value))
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

namespace
{
// LV2 hosts are offered the automatable parameters only; an internal one is
// set in the plug-in's state, where saved states carry it, as the value the
// plug-in would hold had a host set it (the same conversion to 0...1 and back).
juce::Result setInStateOfLv2 (juce::AudioPluginInstance& instance, const ParameterSetting& setting)
{
    const auto& spec = mgl::parameterTable[(size_t) setting.tableIndex];
    const auto held = juce::NormalisableRange<float> (spec.start, spec.end).convertFrom0to1 (normalisedValue (setting));

    juce::MemoryBlock block;
    auto result = readPluginState (instance, block);
    if (result.wasOk())
        result = setParameterValueInState (block, toJuceString (spec.id), held);
    if (result.wasOk())
        result = writePluginState (instance, block);
    if (result.wasOk())
        deliverQueuedChanges (instance);
    return result;
}
} // namespace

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

    auto applyValues = [&] (const std::vector<ParameterSetting>& values)
    {
        for (const auto& setting : values)
        {
            auto* parameter = parameterFor (setting.tableIndex);

            if (parameter == nullptr && isLv2 (instance) && ! mgl::parameterTable[(size_t) setting.tableIndex].automatable)
            {
                if (auto result = setInStateOfLv2 (instance, setting); result.failed())
                    return result;

                continue;
            }

            if (parameter == nullptr)
                return juce::Result::fail ("the plug-in has no parameter "
                                           + toJuceString (mgl::parameterTable[(size_t) setting.tableIndex].id));

            parameter->setValueNotifyingHost (normalisedValue (setting));
            deliverQueuedChanges (instance);
        }

        return juce::Result::ok();
    };

    if (auto applied = applyValues (settings.preset); applied.failed())
        return applied;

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

    return applyValues (settings.values);
}

namespace
{
// An input in memory, read through the same interface as a file.
class BufferReader final : public juce::AudioFormatReader
{
public:
    BufferReader (const juce::AudioBuffer<float>& audioToRead, double rate) : juce::AudioFormatReader (nullptr, "memory"), audio (audioToRead)
    {
        sampleRate = rate;
        numChannels = (unsigned int) audio.getNumChannels();
        lengthInSamples = audio.getNumSamples();
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destination, int destinationChannels, int offset, juce::int64 start, int count) override
    {
        clearSamplesBeyondAvailableLength (destination, destinationChannels, offset, start, count, lengthInSamples);
        for (int c = 0; c < destinationChannels; ++c)
            if (destination[c] != nullptr && count > 0)
                std::memcpy (reinterpret_cast<float*> (destination[c]) + offset, audio.getReadPointer (c, (int) start),
                             (size_t) count * sizeof (float));
        return true;
    }

private:
    const juce::AudioBuffer<float>& audio;
};

// The largest magnitude among the first `count` samples of every channel.
float peakOf (const juce::AudioBuffer<float>& block, int count)
{
    float peak = 0.0f;
    for (int c = 0; c < block.getNumChannels(); ++c)
        peak = juce::jmax (peak, block.getMagnitude (c, 0, count));
    return peak;
}

// One past the last sample of `block` at or above `floor` (or not finite),
// over its first two channels; 0 when there is none.
int loudEndOf (const juce::AudioBuffer<float>& block, float floor)
{
    int end = 0;
    for (int c = 0; c < 2; ++c)
    {
        const auto* samples = block.getReadPointer (juce::jmin (c, block.getNumChannels() - 1));
        for (int i = block.getNumSamples(); --i >= end;)
            if (std::abs (samples[i]) >= floor || ! std::isfinite (samples[i]))
            {
                end = i + 1;
                break;
            }
    }
    return end;
}
} // namespace

juce::Result processWithTail (juce::AudioPluginInstance& instance, juce::AudioFormatReader& input, int blockSize,
                              const OutputWriter& output, StreamedRender& result, const ProgressCallback& progress)
{
    const auto sampleRate = input.sampleRate;
    const auto inputLength = input.lengthInSamples;
    const auto readChannels = juce::jlimit (1, 2, instance.getTotalNumInputChannels());
    const auto bufferChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 2);
    const auto cap = (juce::int64) std::ceil (tailCapSeconds * sampleRate);
    const auto floor = juce::Decibels::decibelsToGain (tailFloorDb);

    // Silence shorter than the longest pre-delay plus the early pattern can
    // sit between the input's end and the first reflections; a tail is over
    // only once the output has stayed under the floor for longer than that.
    const auto quietNeeded = (int) std::ceil (0.5 * sampleRate);

    const auto expectedTail = juce::jlimit (0.0, (double) cap, instance.getTailLengthSeconds() * sampleRate);
    const auto expectedTotal = juce::jmax (1.0, (double) inputLength + expectedTail);

    juce::AudioBuffer<float> incoming (readChannels, blockSize);
    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;

    // Output after the last sample at or above the floor: it belongs to the
    // file only if something loud follows. At most half a second and a block.
    juce::AudioBuffer<float> held (2, quietNeeded + blockSize);
    int heldCount = 0;

    OutputFaultFinder faults (sampleRate, inputLength, 2);
    juce::int64 done = 0, written = 0;
    juce::int64 loudEnd = 0; // one past the last output sample at or above the floor
    result.tailCapped = false;
    result.inputPeak = 0.0f;

    auto emit = [&] (const juce::AudioBuffer<float>& source, int start, int count)
    {
        if (count <= 0)
            return juce::Result::ok();
        faults.add (source, start, count);
        written += count;
        return output (source, start, count);
    };

    for (;;)
    {
        if (done >= inputLength)
        {
            if (done - juce::jmax (loudEnd, inputLength) >= quietNeeded)
                break;

            if (done - inputLength >= cap)
            {
                result.tailCapped = true;
                break;
            }
        }

        block.clear();
        if (done < inputLength)
        {
            // A mono input read into two channels reaches both.
            const auto count = (int) juce::jmin ((juce::int64) blockSize, inputLength - done);
            if (! input.read (&incoming, 0, count, done, true, true))
                return juce::Result::fail ("the input could not be read to its end (was it changed while rendering?)");

            result.inputPeak = juce::jmax (result.inputPeak, peakOf (incoming, count));
            for (int c = 0; c < readChannels; ++c)
                block.copyFrom (c, 0, incoming, c, 0, count);
        }

        instance.processBlock (block, midi);

        if (const auto end = loudEndOf (block, floor); end > 0)
            loudEnd = done + end;

        // What now surely belongs to the output: the input's span and
        // everything up to the last loud sample, within the tail's cap. When
        // it reaches into this block, everything held before comes first.
        const auto blockEnd = done + blockSize;
        const auto keep = juce::jmin (juce::jmax (loudEnd, juce::jmin (blockEnd, inputLength)), inputLength + cap);
        int fromBlock = 0;
        if (keep > written)
        {
            jassert (keep > done);
            fromBlock = (int) (keep - done);
            if (auto r = emit (held, 0, heldCount); r.failed())
                return r;
            heldCount = 0;
            if (auto r = emit (block, 0, fromBlock); r.failed())
                return r;
        }

        for (int c = 0; c < 2; ++c)
            held.copyFrom (c, heldCount, block, c, fromBlock, blockSize - fromBlock);
        heldCount += blockSize - fromBlock;
        done = blockEnd;

        if (progress)
            progress (juce::jmin (0.99, (double) done / expectedTotal));
    }

    result.length = written;
    result.outputPeak = faults.peak();
    result.fault = faults.fault (result.inputPeak, result.tailCapped);

    if (progress)
        progress (1.0);

    return juce::Result::ok();
}

juce::Result render (const juce::File& bundle, juce::AudioFormatReader& input, const RenderSettings& settings,
                     const OutputWriter& output, StreamedRender& result, const ProgressCallback& progress)
{
    if (settings.blockSize < 1 || settings.blockSize > maxBlockSize)
        return juce::Result::fail ("the block size must lie between 1 and " + juce::String (maxBlockSize));

    const auto sampleRate = input.sampleRate;
    auto loaded = loadPlugin (bundle, sampleRate, settings.blockSize);
    if (! loaded)
        return juce::Result::fail (loaded.error);

    auto& instance = *loaded.instance;

    // A mono file goes to the mono input bus when the plug-in offers one, as
    // a DAW would route a mono track; otherwise both sides get the same signal.
    if (! instance.setBusesLayout (layoutFor ((int) input.numChannels)) && ! instance.setBusesLayout (layoutFor (2)))
        return juce::Result::fail ("the plug-in refuses a stereo input and output");

    if (auto settled = settleOnScratchInstance (bundle, sampleRate, settings, result.state); settled.failed())
        return settled;

    if (auto restored = writePluginState (instance, result.state); restored.failed())
        return restored;

    instance.prepareToPlay (sampleRate, settings.blockSize);
    processSilence (instance, settings.preRollSeconds * sampleRate, settings.blockSize);
    auto rendered = processWithTail (instance, input, settings.blockSize, output, result, progress);
    instance.releaseResources();
    return rendered;
}

std::unique_ptr<juce::AudioFormatReader> createBufferReader (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    return std::make_unique<BufferReader> (audio, sampleRate);
}

juce::Result OutputCollector::add (const juce::AudioBuffer<float>& block, int start, int count)
{
    if (length + count > audio.getNumSamples())
        audio.setSize (2, juce::jmax (length + count, 2 * audio.getNumSamples()), true, false, true);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, length, block, c, start, count);
    length += count;
    return juce::Result::ok();
}

juce::AudioBuffer<float> OutputCollector::take()
{
    audio.setSize (2, length, true);
    length = 0;
    return std::exchange (audio, juce::AudioBuffer<float> (2, 0));
}

juce::Result render (const juce::File& bundle, const juce::AudioBuffer<float>& input, double sampleRate,
                     const RenderSettings& settings, RenderResult& result, const ProgressCallback& progress)
{
    BufferReader reader (input, sampleRate);
    OutputCollector collector;
    StreamedRender streamed;
    auto rendered = render (bundle, reader, settings, [&collector] (auto& block, int start, int count)
                            { return collector.add (block, start, count); }, streamed, progress);
    result.audio = collector.take();
    result.state = std::move (streamed.state);
    result.tailCapped = streamed.tailCapped;
    return rendered;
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
