#include "DemoSound.h"

#include <cmath>
#include <vector>

namespace morrowglass
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A plucked string: a delay line one period long, filled with a softened
// noise burst and fed back through a two-point average that loses the highs
// a little more each round, as a real string does.
void pluck (juce::AudioBuffer<float>& out, double sampleRate, double startSeconds, double hz, double seconds,
            float gain, float pan, juce::Random& random)
{
    const auto period = juce::jmax (2, (int) std::lround (sampleRate / hz));
    std::vector<double> line ((size_t) period);
    double previous = 0.0;
    for (auto& s : line)
    {
        previous = 0.5 * previous + 0.5 * (random.nextDouble() * 2.0 - 1.0);
        s = previous;
    }

    const auto start = (int) (startSeconds * sampleRate);
    const auto length = juce::jmin ((int) (seconds * sampleRate), out.getNumSamples() - start);
    const auto fadeLength = (int) (0.05 * sampleRate);
    const float sides[] = { gain * std::sqrt (0.5f * (1.0f - pan)), gain * std::sqrt (0.5f * (1.0f + pan)) };
    size_t index = 0;

    for (int i = 0; i < length; ++i)
    {
        const auto next = (index + 1) % line.size();
        const auto value = line[index];
        line[index] = 0.4985 * (line[index] + line[next]);
        index = next;

        const auto fade = i > length - fadeLength ? (double) (length - i) / fadeLength : 1.0;
        for (int c = 0; c < 2; ++c)
            out.addSample (c, start + i, (float) (value * fade) * sides[c]);
    }
}

// A soft kick: a sine falling from 110 to 45 Hz under a fast decay.
void kick (juce::AudioBuffer<float>& out, double sampleRate, double startSeconds, float gain)
{
    const auto start = (int) (startSeconds * sampleRate);
    const auto length = juce::jmin ((int) (0.35 * sampleRate), out.getNumSamples() - start);
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        phase += twoPi * (45.0 + 65.0 * std::exp (-t * 30.0)) / sampleRate;
        const auto value = (float) (std::sin (phase) * std::exp (-t * 11.0) * std::min (1.0, t * 2000.0));
        for (int c = 0; c < 2; ++c)
            out.addSample (c, start + i, gain * value);
    }
}

// A rim click: a few milliseconds of band-limited noise with a tone in it.
void click (juce::AudioBuffer<float>& out, double sampleRate, double startSeconds, float gain, float pan, juce::Random& random)
{
    const auto start = (int) (startSeconds * sampleRate);
    const auto length = juce::jmin ((int) (0.06 * sampleRate), out.getNumSamples() - start);
    double low = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto noise = random.nextDouble() * 2.0 - 1.0;
        low += 0.35 * (noise - low);
        const auto value = (float) ((noise - low) * 0.7 + 0.5 * std::sin (twoPi * 1700.0 * t)) * (float) std::exp (-t * 90.0);
        out.addSample (0, start + i, gain * value * (1.0f - pan) * 0.5f);
        out.addSample (1, start + i, gain * value * (1.0f + pan) * 0.5f);
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoSound (double sampleRate)
{
    juce::AudioBuffer<float> out (2, (int) (3.5 * sampleRate));
    out.clear();
    juce::Random random (20240611);

    // A minor pentatonic figure, two bars at 120 beats a minute.
    struct Note
    {
        double beat, hz;
        float pan;
    };
    const Note notes[] = { { 0.0, 220.00, -0.3f }, { 0.5, 261.63, 0.2f },  { 1.0, 329.63, -0.1f }, { 1.5, 392.00, 0.35f },
                           { 2.0, 440.00, 0.0f },  { 2.5, 392.00, -0.3f }, { 3.0, 329.63, 0.25f }, { 3.25, 293.66, -0.2f },
                           { 3.5, 261.63, 0.1f },  { 4.0, 220.00, -0.35f }, { 4.0, 329.63, 0.35f }, { 4.0, 440.00, 0.0f } };

    for (const auto& note : notes)
        pluck (out, sampleRate, note.beat * 0.5, note.hz, 1.1, 0.32f, note.pan, random);

    for (double beat : { 0.0, 2.0, 4.0 })
        kick (out, sampleRate, beat * 0.5, 0.45f);
    for (double beat : { 1.0, 3.0 })
        click (out, sampleRate, beat * 0.5, 0.35f, 0.15f, random);

    // Leave headroom: the reverb adds its own energy to the dry signal.
    const auto peak = out.getMagnitude (0, out.getNumSamples());
    if (peak > 0.0f)
        out.applyGain (juce::Decibels::decibelsToGain (-6.0f) / peak);

    return out;
}
} // namespace morrowglass
