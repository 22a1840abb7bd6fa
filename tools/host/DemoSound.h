#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morrowglass
{
// The demo phrase the main job renders: a plucked-string figure over a soft
// kick and a rim click, about three and a half seconds of stereo, ending with
// a short silence. It is synthesised here (Karplus-Strong strings from a seeded
// noise burst), so every run writes the same samples.
juce::AudioBuffer<float> makeDemoSound (double sampleRate);
} // namespace morrowglass
