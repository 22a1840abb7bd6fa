#include "OutputFaults.h"

#include <cmath>

namespace morrowglass
{
namespace
{
juce::String secondsText (double seconds)
{
    return juce::String (seconds, 3) + " s";
}

// The first sample that is NaN or infinite, or -1.
int firstNonFinite (const juce::AudioBuffer<float>& audio)
{
    int first = -1;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples() && (first < 0 || i < first); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                first = i;
    return first;
}

// The RMS level in dB of the loudest 100 ms window of [from, to), and of the
// last one.
struct WindowLevels
{
    float loudestDb = -300.0f, lastDb = -300.0f;
};

WindowLevels windowLevels (const juce::AudioBuffer<float>& audio, int from, int to, int window)
{
    WindowLevels levels;
    for (int start = from; start < to; start += window)
    {
        const auto length = juce::jmin (window, to - start);
        float level = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            level = juce::jmax (level, audio.getRMSLevel (c, start, length));
        levels.lastDb = juce::Decibels::gainToDecibels (level, -300.0f);
        levels.loudestDb = juce::jmax (levels.loudestDb, levels.lastDb);
    }
    return levels;
}
} // namespace

juce::String findOutputFault (const juce::AudioBuffer<float>& output, double sampleRate, float inputPeak, int inputLength,
                              bool tailCapped)
{
    if (const auto first = firstNonFinite (output); first >= 0)
        return "the output contains non-finite samples (NaN or infinity) from " + secondsText (first / sampleRate) + " on";

    const auto peak = output.getMagnitude (0, output.getNumSamples());
    const auto reference = juce::jmax (1.0f, inputPeak);
    if (peak > reference * juce::Decibels::decibelsToGain (implausibleGainDb))
        return "the output peaks at +" + juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS, over "
               + juce::String ((int) implausibleGainDb) + " dB above " + (inputPeak > 1.0f ? "the input" : "full scale")
               + ": the plug-in is unstable";

    if (tailCapped)
    {
        const auto window = juce::jmax (1, (int) std::lround (0.1 * sampleRate));
        const auto tail = windowLevels (output, juce::jmin (inputLength, output.getNumSamples()), output.getNumSamples(), window);
        if (tail.lastDb > tail.loudestDb - undecayedWithinDb)
            return "the response does not decay: " + secondsText ((output.getNumSamples() - inputLength) / sampleRate)
                   + " after the input it is still at " + juce::String (tail.lastDb, 1) + " dBFS";
    }

    return {};
}
} // namespace morrowglass
