// The processor as the benchmark programs drive it: at 48 kHz stereo, its
// parameters set in their own units, fed with noise.
#pragma once

#include "PluginProcessor.h"

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace benchsetup {

constexpr double kSampleRate = 48000.0;
constexpr int kChannels = 2;

// A parameter the processor does not have is a fault of the benchmark: the
// program stops rather than measure the wrong settings.
inline void setParameter(MorrowglassHallAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getParameterTree().getParameter(id);
    if (p == nullptr) {
        std::fprintf(stderr, "no parameter '%s'\n", id);
        std::abort();
    }
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

// Uniform noise in [-0.5, 0.5), the channels independent.
inline juce::AudioBuffer<float> makeNoise(int numSamples, unsigned seed = 1234)
{
    juce::AudioBuffer<float> noise(kChannels, numSamples);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample(c, i, dist(rng));
    return noise;
}

// A fresh instance (the default hall and parameter defaults) with the warmth
// given, prepared for this block size.
inline std::unique_ptr<MorrowglassHallAudioProcessor> preparedProcessor(int blockSize, float warmthPercent)
{
    auto processor = std::make_unique<MorrowglassHallAudioProcessor>();
    processor->setPlayConfigDetails(kChannels, kChannels, kSampleRate, blockSize);
    setParameter(*processor, "colorWarmth", warmthPercent);
    processor->prepareToPlay(kSampleRate, blockSize);
    return processor;
}

}  // namespace benchsetup
