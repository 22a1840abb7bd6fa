#pragma once

// A fuzzing host: it moves every parameter of a processor (ours, or a bundle
// loaded through the framework's hosting) at every block while noise plays,
// then holds the settings and lets the tail ring out, and reports what a
// stable plug-in must satisfy: every output sample finite and under a bound,
// and the tail dying away.
//
// Parameters are found by the names hosts show, so the same driver serves the
// processor and a hosted instance; the hosting wrapper's own "Bypass" is left
// alone (bypassed, the plug-in would only pass the input through).

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace automationfuzz
{
enum class Motion
{
    random, // every parameter to a new random value at every block
    sweep   // every parameter sweeping its whole range, back and forth, smoothly
};

struct Run
{
    double rate;
    int blockSize; // 0: every block a random size from 1 to maxBlockSize
    int seed;
    Motion motion;
    double inputSeconds;
    double tailSeconds;
    int maxBlockSize = 4096;
};

struct Outcome
{
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    int firstNonFinite = -1; // sample index, -1 if none
    float tailStartRms = 0.0f;
    float tailEndRms = 0.0f;
};

// The input's level: noise peaking at -4 dBFS, like the fuzzing host that
// found the instability.
constexpr float inputLevel = 0.63f;

// The tail is heard with a decay of one second and no diffusion (the rest of
// the settings held where the automation left them): long enough to carry
// over whatever the automation left in the engine, short enough to fall far
// within a second or two. (A diffusion near 100 % is a chain of allpasses
// that rings for minutes even when nothing moves.)
const std::pair<const char*, const char*> tailSettings[] = { { "Decay", "1" }, { "Diffusion", "0" } };

// The tail needs no host call per sample: it runs in blocks of at least this.
constexpr int smallestTailBlock = 256;

// The largest block of a run: what the processor is to be prepared for.
inline int largestBlock (const Run& run)
{
    return std::max (run.blockSize > 0 ? run.blockSize : run.maxBlockSize, smallestTailBlock);
}

// What the output may reach: the input's peak raised by the largest input
// and output gains (+24 dB each) and by a margin for the gain of the path
// itself. The largest gain of the path is the late network's at its longest
// decay: noise at -4 dBFS with every setting at its loudest peaks some 30 dB
// above the input there (the air shelf's +12 dB and the early levels
// included); 60 dB leaves that room twice over, while any recursion that
// leaves stability passes it within a fraction of a second.
inline float outputBound (float inputPeak)
{
    const auto gains = juce::Decibels::decibelsToGain (24.0f + 24.0f + 60.0f);
    return inputPeak * gains;
}

inline juce::AudioProcessorParameter* findByName (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// Sets every parameter (but the wrapper's bypass) for the block starting at
// `start`: random values, or each parameter's own triangle over its range
// with a period of its own, so that no two move in step.
class Mover
{
public:
    Mover (juce::AudioProcessor& processor, const Run& run) : run (run), random (run.seed)
    {
        for (auto* p : processor.getParameters())
            if (p->getName (100) != "Bypass")
                moved.add (p);
    }

    void move (int start)
    {
        for (int k = 0; k < moved.size(); ++k)
            moved[k]->setValueNotifyingHost (run.motion == Motion::random ? random.nextFloat() : sweep (k, start));
    }

private:
    float sweep (int k, int start) const
    {
        const auto period = run.inputSeconds * (0.4 + 0.15 * (k % 5));
        const auto phase = std::fmod ((double) start / run.rate / period + 0.37 * k, 1.0);
        const auto t = (float) (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
        return k % 2 == 0 ? t : 1.0f - t;
    }

    const Run& run;
    juce::Random random;
    juce::Array<juce::AudioProcessorParameter*> moved;
};

inline float rmsOf (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return (float) std::sqrt (sum / (double) juce::jmax (1, length * b.getNumChannels()));
}

// Runs the plan on a processor already prepared at run.rate for blocks up to
// largestBlock (run).
inline Outcome fuzz (juce::AudioProcessor& processor, const Run& run)
{
    const auto inputLength = (int) (run.inputSeconds * run.rate);
    const auto total = inputLength + (int) (run.tailSeconds * run.rate);

    juce::AudioBuffer<float> audio (2, total);
    audio.clear();
    juce::Random noise (run.seed + 1000);
    Outcome outcome;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < inputLength; ++i)
        {
            const auto x = inputLevel * (2.0f * noise.nextFloat() - 1.0f);
            audio.setSample (c, i, x);
            outcome.inputPeak = std::max (outcome.inputPeak, std::abs (x));
        }

    Mover mover (processor, run);
    juce::Random sizes (run.seed + 2000);
    juce::MidiBuffer midi;
    auto tailStarted = false;

    for (int start = 0; start < total;)
    {
        if (start < inputLength)
            mover.move (start);
        else if (! tailStarted)
        {
            tailStarted = true;
            for (const auto& [name, text] : tailSettings)
                if (auto* p = findByName (processor, name))
                    p->setValueNotifyingHost (p->getValueForText (text));
        }

        auto wanted = run.blockSize > 0 ? run.blockSize : 1 + sizes.nextInt (run.maxBlockSize);
        if (tailStarted)
            wanted = std::max (wanted, smallestTailBlock);
        // The automation stops where the input does: blocks do not straddle it.
        const auto limit = start < inputLength ? inputLength : total;
        const auto n = std::min (wanted, limit - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
        start += n;
    }

    for (int i = 0; i < total; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const auto y = audio.getSample (c, i);
            if (! std::isfinite (y) && outcome.firstNonFinite < 0)
                outcome.firstNonFinite = i;
            if (std::isfinite (y))
                outcome.outputPeak = std::max (outcome.outputPeak, std::abs (y));
        }

    const auto window = (int) (0.1 * run.rate);
    outcome.tailStartRms = rmsOf (audio, inputLength, window);
    outcome.tailEndRms = rmsOf (audio, total - window, window);
    return outcome;
}
} // namespace automationfuzz
