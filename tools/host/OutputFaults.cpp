/*
 * Checks a plug-in's output for three faults, fed block by block through OutputFaultFinder. add
 * records the first non-finite sample and the loudest peak, and from the input's end on it records
 * RMS levels over windows of a tenth of a second. fault reports non-finite samples first, then an
 * implausibly loud peak, then, only when the tail was capped, a tail that has not decayed.
 * findOutputFault runs the finder once over a whole buffer.
 */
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
} // namespace

// At 48000 Hz a window is 4800 samples; jmax keeps both the window and the channel count at 1 or
// more.
OutputFaultFinder::OutputFaultFinder (double rate, juce::int64 inputEnd, int channels)
    : sampleRate (rate),
      inputLength (inputEnd),
      window (juce::jmax (1, (int) std::lround (0.1 * rate))),
      windowSums ((size_t) juce::jmax (1, channels), 0.0)
{
}

void OutputFaultFinder::add (const juce::AudioBuffer<float>& block, int start, int count)
{
    const auto channels = juce::jmin (block.getNumChannels(), (int) windowSums.size());

    if (firstNonFinite < 0)
    {
        // The inner loop's bound shrinks to the earliest hit so far, so first ends as the earliest
        // non-finite index over all channels: hits at 40 in channel 0 and 12 in channel 1 give 12.
        int first = count;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < first; ++i)
                if (! std::isfinite (block.getSample (c, start + i)))
                    first = i;
        if (first < count)
            firstNonFinite = seen + first;
    }

    for (int c = 0; c < channels; ++c)
        loudest = juce::jmax (loudest, block.getMagnitude (c, start, count));

    // The tail's windows start where the input ended.
    for (int i = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, inputLength - seen); i < count; ++i)
    {
        // The tail starts at inputLength - seen, clamped to the block. With an input of 1000
        // samples, 800 already seen and a block of 512, the tail starts at 200. Blocks that end
        // before the input does add nothing.
        for (int c = 0; c < channels; ++c)
        {
            const auto sample = block.getSample (c, start + i);
            windowSums[(size_t) c] += sample * sample; // squared as a float, as the buffer's RMS does
        }

        if (++windowFill == window)
        {
            const auto db = windowLevelDb();
            closedWindows.lastDb = db;
            closedWindows.loudestDb = juce::jmax (closedWindows.loudestDb, db);
            windowFill = 0;
            std::fill (windowSums.begin(), windowSums.end(), 0.0);
        }
    }

    seen += count;
}

// The RMS level in dB of the window being filled, its loudest channel's.
float OutputFaultFinder::windowLevelDb() const
{
    float level = 0.0f;
    for (const auto sum : windowSums)
        level = juce::jmax (level, (float) std::sqrt (sum / windowFill));
    // Called only with windowFill above 0; a silent window reads -300 dB rather than minus
    // infinity.
    return juce::Decibels::gainToDecibels (level, -300.0f);
}

// The loudest window of the tail and its last one, a partly filled one included.
OutputFaultFinder::WindowLevels OutputFaultFinder::tailLevels() const
{
    auto levels = closedWindows;
    if (windowFill > 0)
    {
        levels.lastDb = windowLevelDb();
        levels.loudestDb = juce::jmax (levels.loudestDb, levels.lastDb);
    }
    return levels;
}

juce::String OutputFaultFinder::fault (float inputPeak, bool tailCapped) const
{
    if (firstNonFinite >= 0)
        return "the output contains non-finite samples (NaN or infinity) from " + secondsText ((double) firstNonFinite / sampleRate) + " on";

    // An input peak below 1 is raised to full scale, so the test then becomes the peak lying
    // implausibleGainDb above full scale.
    const auto reference = juce::jmax (1.0f, inputPeak);
    if (loudest > reference * juce::Decibels::decibelsToGain (implausibleGainDb))
        return "the output peaks at +" + juce::String (juce::Decibels::gainToDecibels (loudest), 1) + " dBFS, over "
               + juce::String ((int) implausibleGainDb) + " dB above " + (inputPeak > 1.0f ? "the input" : "full scale")
               + ": the plug-in is unstable";

    if (tailCapped)
    {
        const auto tail = tailLevels();
        // A last window still within undecayedWithinDb of the loudest one counts as no decay.
        if (tail.lastDb > tail.loudestDb - undecayedWithinDb)
            return "the response does not decay: " + secondsText ((double) (seen - inputLength) / sampleRate)
                   + " after the input it is still at " + juce::String (tail.lastDb, 1) + " dBFS";
    }

    return {};
}

juce::String findOutputFault (const juce::AudioBuffer<float>& output, double sampleRate, float inputPeak, int inputLength,
                              bool tailCapped)
{
    // inputLength is clipped to the output, so an output no longer than its input has no tail
    // windows.
    OutputFaultFinder finder (sampleRate, juce::jmin (inputLength, output.getNumSamples()), output.getNumChannels());
    finder.add (output, 0, output.getNumSamples());
    return finder.fault (inputPeak, tailCapped);
}
} // namespace morrowglass
