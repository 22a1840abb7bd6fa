/*
 * Helpers that drive the processor the way a host would, all through its public parameter tree,
 * state calls and audio callback. `parameter` is the single lookup, and `setPlain` goes through
 * it, so an unknown ID in either raises an exception. `plain` reads the raw value straight from
 * the tree. `saveState` and `restore` carry the state block through a `MemoryBlock`. `render`
 * pushes a stereo buffer through `processBlock` in fixed-size slices, while `noiseBurst` and `rms`
 * build the test signal and measure the result.
 */
#pragma once

// Small helpers for driving the processor the way a host does.
#include "PluginProcessor.h"

#include <functional>

namespace testsupport
{
inline juce::RangedAudioParameter& parameter (MorrowglassHallAudioProcessor& processor, const juce::String& id)
{
    // A null result means the tree has no parameter with this ID.
    auto* p = processor.getParameterTree().getParameter (id);
    // Throwing instead of returning null stops the test at a readable message rather than at a
    // null dereference.
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}

inline void setPlain (MorrowglassHallAudioProcessor& processor, const juce::String& id, float value)
{
    auto& p = parameter (processor, id);
    // The plain value is mapped through the parameter's own range to 0..1 first, because
    // `setValueNotifyingHost` takes normalised values.
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

inline float plain (MorrowglassHallAudioProcessor& processor, const juce::String& id)
{
    // This is the plain, range-scaled value, the counterpart of `setPlain`, not the 0..1 host
    // value.
    return processor.getParameterTree().getRawParameterValue (id)->load();
}

// The state block the processor saves, as a host asks for it.
inline juce::MemoryBlock saveState (MorrowglassHallAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (MorrowglassHallAudioProcessor& processor, const juce::MemoryBlock& block)
{
    // The block's size is narrowed to `int` because that is what the state call takes.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Runs `input` (stereo) through the processor in blocks of `blockSize`;
// `beforeBlock` may change parameters between blocks, given the block's start.
inline juce::AudioBuffer<float> render (MorrowglassHallAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        int blockSize,
                                        const std::function<void (int)>& beforeBlock = {})
{
    // The output starts as a copy of the input and is processed in place, slice by slice.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);

        // The final slice can be short: 1000 samples with `blockSize` 512 give slices of 512 and
        // 488.
        const auto n = juce::jmin (blockSize, output.getNumSamples() - start);
        // This buffer points into channels 0 and 1 of `output` from `start` rather than copying
        // them, so the processor writes straight into the result.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
    }

    return output;
}

inline juce::AudioBuffer<float> noiseBurst (int totalSamples, int burstSamples, float amplitude, int seed = 1)
{
    // Samples after the burst stay at zero, so anything heard there is the processor's tail.
    juce::AudioBuffer<float> buffer (2, totalSamples);
    buffer.clear();
    // The fixed seed makes every run produce the same noise.
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < burstSamples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline float rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    // The mean is taken over every channel and sample in the span, giving one level for all
    // channels together.
    return (float) std::sqrt (sum / (double) (length * buffer.getNumChannels()));
}
} // namespace testsupport
