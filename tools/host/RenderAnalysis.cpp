/*
 * Measures a rendered impulse response and sets out the results as text and as a spectrogram.
 * analyseImpulse sums squared samples into a broadband energy series and, per octave band, into
 * the energy of filtered channels; findDecayTruncation then bounds each series, energyDecayDb
 * turns it into a backward-integrated decay curve with one point per millisecond, and
 * reverberationTime fits a line to part of that curve to give RT60 from T20 and T30. spectrogram
 * works on its own: it scales the input to its peak, takes Hann-windowed FFT frames at evenly
 * spaced times and gives levels relative to the loudest cell. formatReverbTimes prints the times
 * as a table.
 */
#include "RenderAnalysis.h"

#include "DecayTruncation.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>

namespace morrowglass
{
namespace
{
// Marks a time that could not be measured; formatSeconds prints it as "n/a".
constexpr double notMeasured = std::numeric_limits<double>::quiet_NaN();
// How far above the noise floor the end of a fit range must lie.
constexpr double noiseMarginDb = 10.0;

// The two sections of a fourth-order Butterworth filter.
constexpr double butterworthQ[] = { 0.54119610, 1.30656296 };

// A fresh filter each call starts from zero state, so calling this once per section cascades the
// sections over the same samples in place.
void runSection (std::vector<double>& x, juce::dsp::IIR::Coefficients<double>::Ptr c)
{
    juce::dsp::IIR::Filter<double> filter (c);
    for (auto& sample : x)
        sample = filter.processSample (sample);
}

// For example, 48000 Hz gives 48 samples per point and 44100 Hz gives 44; very low rates still
// give at least 1.
int stepFor (double sampleRate)
{
    return juce::jmax (1, (int) std::lround (sampleRate / 1000.0)); // a point per millisecond
}

juce::String formatSeconds (double seconds)
{
    // Both cases fill a six-character right-aligned field plus two characters, so the table's
    // columns line up.
    return std::isnan (seconds) ? juce::String ("n/a").paddedLeft (' ', 6) + "  " : juce::String (seconds, 2).paddedLeft (' ', 6) + " s";
}
} // namespace

const std::vector<double>& octaveCentres()
{
    static const std::vector<double> centres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
    return centres;
}

std::vector<float> energyDecayDb (const std::vector<double>& energy, int step, std::size_t end, double tailEnergy,
                                  double noiseEnergy)
{
    // Backward integration: the energy still to come at each moment.
    end = juce::jmin (end, energy.size());
    // The extra last entry holds the energy beyond end, clamped at zero; each earlier entry adds
    // that sample's energy less the noise energy per sample.
    std::vector<double> remaining (end + 1, 0.0);
    remaining[end] = juce::jmax (0.0, tailEnergy);
    for (size_t i = end; i-- > 0;)
        remaining[i] = remaining[i + 1] + energy[i] - noiseEnergy;

    std::vector<float> curve;
    const auto total = remaining[0];
    // An empty curve means there is nothing to measure: a silent response, one the noise
    // subtraction has cancelled, or a NaN total, which the negated comparison also catches.
    if (! (total > 0.0) || ! std::isfinite (total))
        return curve;

    // Each point is in dB relative to the total; the 1e-30 clamp keeps log10 finite, putting the
    // floor at -300 dB.
    for (size_t i = 0; i < end; i += (size_t) step)
        curve.push_back ((float) (10.0 * std::log10 (juce::jmax (remaining[i] / total, 1.0e-30))));

    return curve;
}

double reverberationTime (const std::vector<float>& edcDb, double secondsPerPoint, double fromDb, double toDb, double mustReachDb)
{
    // The curve must reach mustReachDb by its last point; for T20 over a noise floor that is -25 -
    // 10 = -35 dB.
    if (edcDb.empty() || edcDb.back() > mustReachDb)
        return notMeasured;

    // first is the first point at or below fromDb; last is the first point after it at or below
    // toDb.
    size_t first = 0;
    while (first < edcDb.size() && edcDb[first] > fromDb)
        ++first;

    size_t last = first;
    while (last < edcDb.size() && edcDb[last] > toDb)
        ++last;

    // The fit needs toDb to be reached inside the curve and at least four points.
    if (last >= edcDb.size() || last - first < 3)
        return notMeasured;

    double n = 0, sumT = 0, sumY = 0, sumTT = 0, sumTY = 0;
    for (auto i = first; i <= last; ++i)
    {
        const auto t = (double) i * secondsPerPoint;
        const auto y = (double) edcDb[i];
        n += 1;
        sumT += t;
        sumY += y;
        sumTT += t * t;
        sumTY += t * y;
    }

    // Least-squares slope; RT60 is the time that slope takes to fall 60 dB, so -30 dB/s gives 2 s.
    // A flat or rising fit gives no time.
    const auto slope = (n * sumTY - sumT * sumY) / (n * sumTT - sumT * sumT); // dB per second
    return slope < 0.0 ? -60.0 / slope : notMeasured;
}

std::vector<double> octaveBandEnergy (const juce::AudioBuffer<float>& audio, double sampleRate, double centreHz)
{
    // Edges half an octave either side of the centre: 1000 Hz gives about 707 to 1414 Hz.
    const auto low = centreHz / std::sqrt (2.0);
    const auto high = centreHz * std::sqrt (2.0);
    std::vector<double> energy ((size_t) audio.getNumSamples(), 0.0);

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        std::vector<double> x (audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples());

        // Two second-order sections per edge, with the Butterworth Q values, make fourth-order
        // slopes at both edges.
        for (auto q : butterworthQ)
        {
            runSection (x, juce::dsp::IIR::Coefficients<double>::makeHighPass (sampleRate, low, q));
            // Near Nyquist the low-pass would be meaningless; the band is then
            // open at the top, as the converter closes it anyway.
            if (high < 0.45 * sampleRate)
                runSection (x, juce::dsp::IIR::Coefficients<double>::makeLowPass (sampleRate, high, q));
        }

        // Energy adds the squared filtered samples of every channel.
        for (size_t i = 0; i < x.size(); ++i)
            energy[i] += x[i] * x[i];
    }

    return energy;
}

ImpulseAnalysis analyseImpulse (const juce::AudioBuffer<float>& impulseResponse, double sampleRate)
{
    ImpulseAnalysis analysis;
    analysis.sampleRate = sampleRate;
    analysis.length = impulseResponse.getNumSamples();
    analysis.step = stepFor (sampleRate);
    const auto secondsPerPoint = analysis.step / sampleRate;

    // Builds one band's curve and times from its energy series; the band's noise floor decides how
    // far the curve must fall.
    auto measure = [&] (double centre, const std::vector<double>& energy)
    {
        DecayCurve curve;
        curve.centreHz = centre;
        const auto truncation = findDecayTruncation (energy, sampleRate);
        curve.edcDb = energyDecayDb (energy, analysis.step, truncation.end, truncation.tailEnergy, truncation.noiseEnergy);
        // Without a decay to follow (a response that grows or stays level)
        // the curve only falls where the file ends: nothing to read from it.
        // Over a noise floor, the end of a range must also lie 10 dB above
        // the floor (35 dB of decay for T20, 45 dB for T30, as ISO 3382-1
        // asks): closer to it the noise is most of what is measured.
        const auto margin = truncation.noiseEnergy > 0.0 ? noiseMarginDb : 0.0;
        auto read = [&] (double toDb)
        { return truncation.found ? reverberationTime (curve.edcDb, secondsPerPoint, -5.0, toDb, toDb - margin) : notMeasured; };
        curve.rt60FromT20 = read (-25.0);
        curve.rt60FromT30 = read (-35.0);
        return curve;
    };

    // A single non-finite sample in any channel clears finite.
    for (int c = 0; c < impulseResponse.getNumChannels(); ++c)
        for (int i = 0; i < analysis.length; ++i)
            analysis.finite = analysis.finite && std::isfinite (impulseResponse.getSample (c, i));

    if (! analysis.finite)
    {
        // A non-finite response still gets the broadband entry and every band, each with both
        // times unmeasured, so the table keeps its rows.
        analysis.broadband = { 0.0, {}, notMeasured, notMeasured };
        for (auto centre : octaveCentres())
            analysis.bands.push_back ({ centre, {}, notMeasured, notMeasured });
        return analysis;
    }

    std::vector<double> broadband ((size_t) analysis.length, 0.0);
    for (int c = 0; c < impulseResponse.getNumChannels(); ++c)
        for (int i = 0; i < analysis.length; ++i)
            broadband[(size_t) i] += (double) impulseResponse.getSample (c, i) * impulseResponse.getSample (c, i);

    analysis.broadband = measure (0.0, broadband);

    for (auto centre : octaveCentres())
    {
        // A band beyond the converter's range has nothing to measure.
        if (centre * std::sqrt (2.0) >= 0.5 * sampleRate)
            analysis.bands.push_back ({ centre, {}, notMeasured, notMeasured });
        else
            analysis.bands.push_back (measure (centre, octaveBandEnergy (impulseResponse, sampleRate, centre)));
    }

    return analysis;
}

Spectrogram spectrogram (const juce::AudioBuffer<float>& audio, int columns)
{
    // 2^11 = 2048-sample frames; the frequency-only transform needs a buffer twice the frame size.
    constexpr int order = 11;
    Spectrogram result;
    result.fftSize = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window ((size_t) result.fftSize, juce::dsp::WindowingFunction<float>::hann, false);

    const auto length = audio.getNumSamples();
    std::vector<float> frame ((size_t) result.fftSize * 2);
    float loudest = -300.0f;

    // Levels are relative to the loudest cell, so the frames are scaled to
    // the loudest sample first: huge samples would overflow the float FFT.
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            if (std::isfinite (audio.getSample (c, i)))
                peak = juce::jmax (peak, std::abs (audio.getSample (c, i)));
    // A silent or all non-finite input gets scale 0, so every frame is zero.
    const auto scale = peak > 0.0f ? 1.0f / peak : 0.0f;

    for (int column = 0; column < columns; ++column)
    {
        // Frames are centred on their column's time, so the first one shows
        // the direct sound where the other panels show it.
        const auto centre = (int) ((double) column / juce::jmax (1, columns - 1) * (length - 1));
        // Frame positions before the start or past the end stay zero.
        const auto start = centre - result.fftSize / 2;
        std::fill (frame.begin(), frame.end(), 0.0f);

        for (int i = 0; i < result.fftSize; ++i)
            if (juce::isPositiveAndBelow (start + i, length))
                for (int c = 0; c < audio.getNumChannels(); ++c)
                    if (const auto sample = audio.getSample (c, start + i); std::isfinite (sample))
                        frame[(size_t) i] += sample * scale / (float) audio.getNumChannels();

        window.multiplyWithWindowingTable (frame.data(), (size_t) result.fftSize);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        // Bins from DC to Nyquist: 1025 for a 2048-sample frame.
        std::vector<float> db ((size_t) result.fftSize / 2 + 1);
        for (size_t bin = 0; bin < db.size(); ++bin)
        {
            // Empty bins read -300 dB rather than minus infinity.
            db[bin] = juce::Decibels::gainToDecibels (frame[bin], -300.0f);
            loudest = juce::jmax (loudest, db[bin]);
        }

        result.columnsDb.push_back (std::move (db));
    }

    // The loudest cell becomes 0 dB; an input with no peak keeps its absolute -300 dB values.
    if (peak > 0.0f)
        for (auto& column : result.columnsDb)
            for (auto& value : column)
                value -= loudest;

    return result;
}

juce::String formatReverbTimes (const ImpulseAnalysis& analysis)
{
    juce::String text;
    text << "band       RT60 (T20)  RT60 (T30)\n";

    // Band label padded to ten characters, then the T20 and T30 times.
    auto row = [&text] (const juce::String& label, const DecayCurve& curve)
    {
        text << label.paddedRight (' ', 10) << formatSeconds (curve.rt60FromT20) << "    "
             << formatSeconds (curve.rt60FromT30) << "\n";
    };

    for (const auto& band : analysis.bands)
        row (band.centreHz >= 1000.0 ? juce::String (band.centreHz / 1000.0) + " kHz" : juce::String ((int) band.centreHz) + " Hz",
             band);

    row ("broadband", analysis.broadband);
    return text;
}
} // namespace morrowglass
