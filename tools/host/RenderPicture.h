#pragma once

#include "RenderAnalysis.h"

#include <juce_graphics/juce_graphics.h>

namespace morrowglass
{
// The level axis of the picture's first panel: from `topDb` (the first 20 dB
// step above the loudest finite sample, at least 0 dBFS) down `rangeDb`,
// with a label every `stepDb`.
struct LevelAxis
{
    float peakDb = -300.0f; // of the loudest finite sample; -300 for silence
    float topDb = 0.0f;
    float rangeDb = 120.0f;
    float stepDb = 20.0f;
    juce::StringArray labels; // top to bottom
};
LevelAxis levelAxisFor (const juce::AudioBuffer<float>& response);

// The column left of each plot that holds its axis labels, and their font size.
constexpr int axisLabelWidth = 54;
constexpr float axisFontSize = 12.0f;

// One picture of a hall's impulse response on a shared time axis: the level
// envelope of both sides in dB, the energy decay curves per octave band with their
// measured RT60s, and a spectrogram. Any response can be drawn: silent,
// growing, huge or non-finite ones included.
juce::Image drawImpulsePicture (const juce::AudioBuffer<float>& impulseResponse, const ImpulseAnalysis& analysis,
                                const juce::String& title, const juce::String& subtitle);
} // namespace morrowglass
