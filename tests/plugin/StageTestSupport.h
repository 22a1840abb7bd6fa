/*
 * Helpers shared by the stage tests: the length of a 2 ms glide in samples, seeded uniform noise,
 * and a bit-for-bit comparison of whole buffers.
 */
#pragma once

// Shared by the tests of the audio-path stages: glide lengths, noise and
// bit-for-bit buffer comparison.
#include <JuceHeader.h>

#include <cmath>
#include <cstring>
#include <random>

namespace stagetest
{
// Floors 2 ms of samples: 48000 Hz gives 96 steps, and 44100 Hz gives 88 (88.2 floored).
inline int rampSteps (double sampleRate)
{
    return (int) std::floor (0.002 * sampleRate);
}

inline juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, dist (rng));

    return buffer;
}

// Buffers with a different shape are never equal. The comparison then runs channel by channel with
// memcmp, so a +0 against a -0 fails.
inline bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace stagetest
