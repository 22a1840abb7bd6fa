#pragma once

#include "RenderAnalysis.h"

#include <juce_graphics/juce_graphics.h>

namespace morrowglass
{
// One picture of a hall's impulse response on a shared time axis: the
// waveform of both sides, the energy decay curves per octave band with their
// measured RT60s, and a spectrogram.
juce::Image drawImpulsePicture (const juce::AudioBuffer<float>& impulseResponse, const ImpulseAnalysis& analysis,
                                const juce::String& title, const juce::String& subtitle);
} // namespace morrowglass
