#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What makes a rendered output unusable, whatever the plug-in did to produce
// it: samples that are not numbers, levels no setting can reach, or a tail
// that never dies away. Such an output is reported, not written.
namespace morrowglass
{
// Louder than the loudest input (or full scale) by more than this is no
// setting's doing: the gains, boosts and reverb together stay far below it.
constexpr float implausibleGainDb = 100.0f;

// A tail still within this many dB of its loudest moment when the render cut
// it off has not decayed.
constexpr float undecayedWithinDb = 20.0f;

// One line saying what is wrong with `output`, or an empty string. The input
// ended at `inputLength`; `tailCapped` says whether the tail was cut at the
// render's limit rather than fading under the floor.
juce::String findOutputFault (const juce::AudioBuffer<float>& output, double sampleRate, float inputPeak, int inputLength,
                              bool tailCapped);
} // namespace morrowglass
