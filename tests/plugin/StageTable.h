#pragma once

// The audio path's recursive stages behind one face, so that properties every
// stage must have (glides, overflow) are checked for all of them by one table.
#include "AirEQ.h"
#include "AnalogWarmth.h"
#include "CutEQ.h"

#include <functional>
#include <memory>

namespace stagetest
{
struct Stage
{
    // Prepares for a rate, a channel count and a block size, and sets a
    // target that makes the stage glide from where preparation leaves it.
    std::function<void (double rate, int channels, int blockSize)> prepareAndGlide;
    std::function<void (juce::AudioBuffer<float>&)> process;
};

struct StageKind
{
    const char* what;
    std::function<Stage()> make;
};

template <bool isLowCut>
Stage cutStage (float cutoff)
{
    auto cut = std::make_shared<CutEQ<float, isLowCut>>();
    return { [cut, cutoff] (double rate, int channels, int blockSize)
             {
                 cut->prepare (rate, channels, blockSize);
                 cut->setTargetCutoff (cutoff);
             },
             [cut] (juce::AudioBuffer<float>& b) { cut->processBlock (b); } };
}

inline Stage airStage (float gainDb)
{
    auto air = std::make_shared<AirEQ<float>>();
    return { [air, gainDb] (double rate, int channels, int)
             {
                 air->prepare (rate, channels);
                 air->setGainDb (gainDb);
             },
             [air] (juce::AudioBuffer<float>& b) { air->processBlock (b); } };
}

inline Stage warmthStage (float percent)
{
    auto warmth = std::make_shared<AnalogWarmth<float>>();
    return { [warmth, percent] (double rate, int channels, int blockSize)
             {
                 warmth->prepare (rate, channels, blockSize);
                 warmth->setDrive (percent);
             },
             [warmth] (juce::AudioBuffer<float>& b) { warmth->processBlock (b); } };
}

// Cuts glide down from 20 kHz after preparation, the shelf up from 0 dB, the
// warmth's drive up from nothing.
inline const StageKind glidingStages[] = {
    { "low cut", [] { return cutStage<true> (400.0f); } },
    { "high cut", [] { return cutStage<false> (1500.0f); } },
    { "air shelf", [] { return airStage (12.0f); } },
    { "warmth", [] { return warmthStage (80.0f); } },
};
} // namespace stagetest
