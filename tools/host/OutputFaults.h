#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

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

// Looks at an output as it is written, block by block, so that nothing of it
// needs to stay in memory: the first non-finite sample, the peak, and the
// level of the tail in 100 ms windows from the input's end on.
class OutputFaultFinder
{
public:
    OutputFaultFinder (double sampleRate, juce::int64 inputLength, int channels);

    // The next `count` samples of the output, from `start` in `block`.
    void add (const juce::AudioBuffer<float>& block, int start, int count);

    // One line saying what is wrong with the output seen so far, or an empty
    // string. `tailCapped` says whether the tail was cut at the render's limit
    // rather than fading under the floor.
    juce::String fault (float inputPeak, bool tailCapped) const;

    float peak() const { return loudest; }
    juce::int64 length() const { return seen; }

private:
    struct WindowLevels
    {
        float loudestDb = -300.0f, lastDb = -300.0f;
    };

    float windowLevelDb() const;
    WindowLevels tailLevels() const;

    double sampleRate;
    juce::int64 inputLength, seen = 0, firstNonFinite = -1;
    float loudest = 0.0f;
    int window, windowFill = 0;
    std::vector<double> windowSums; // per channel, of the window being filled
    WindowLevels closedWindows;
};

// The same check on a whole output. The input ended at `inputLength`.
juce::String findOutputFault (const juce::AudioBuffer<float>& output, double sampleRate, float inputPeak, int inputLength,
                              bool tailCapped);
} // namespace morrowglass
