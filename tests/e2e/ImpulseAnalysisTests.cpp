// What the ir command measures and draws, on responses whose answer is known:
// synthetic decays cut at the file's floor or buried in noise, responses no
// stable plug-in gives (silent, growing, huge, not numbers), and the hosted
// plug-in's own response once its glides have settled.
#include "host/OutputFaults.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "host/Render.h"
#include "host/RenderAnalysis.h"
#include "host/RenderPicture.h"

#include "Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace
{
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// Stereo noise of RMS level `startDb` under an envelope that falls 60 dB in
// `rt60` seconds. Without noise the response ends where the envelope reaches
// -90 dBFS, as the tool cuts its files; with noise, white noise of RMS level
// `noiseDb` runs under the whole response and `noiseSeconds` past the point
// where the decay meets it. With a gap, the decay follows 40 ms of early
// reflections (10 dB louder, falling 30 dB) and `gapSeconds` of silence, as
// after a long pre-delay or in a hall whose late tail starts after a pause.
juce::AudioBuffer<float> syntheticDecay (double rate, double rt60, double startDb, std::optional<double> noiseDb, double noiseSeconds,
                                         int seed, double gapSeconds = 0.0)
{
    const auto dbPerSecond = 60.0 / rt60;
    const auto earlySeconds = gapSeconds > 0.0 ? 0.04 : 0.0;
    const auto decayStart = (int) ((earlySeconds + gapSeconds) * rate);
    const auto seconds = noiseDb ? (startDb - *noiseDb) / dbPerSecond + noiseSeconds : (startDb + 90.0) / dbPerSecond;
    juce::AudioBuffer<float> audio (2, decayStart + (int) (seconds * rate));
    juce::Random random (seed);
    const auto uniformRms = 1.0 / std::sqrt (3.0); // of uniform noise in [-1, 1]

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto t = (i - decayStart) / rate;
            const auto early = i < (int) (earlySeconds * rate);
            const auto envelope = i >= decayStart ? dbToGain (startDb - dbPerSecond * t) / uniformRms
                                  : early         ? dbToGain (startDb + 10.0 - 30.0 * i / (earlySeconds * rate)) / uniformRms
                                                  : 0.0;
            auto sample = (random.nextDouble() * 2.0 - 1.0) * envelope;
            if (noiseDb)
                sample += (random.nextDouble() * 2.0 - 1.0) * dbToGain (*noiseDb) / uniformRms;
            audio.setSample (c, i, (float) sample);
        }
    return audio;
}

juce::AudioBuffer<float> generated (int length, const std::function<float (int)>& sample)
{
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, sample (i));
    return audio;
}

float noise (int i)
{
    // A fixed pseudo-random sequence, so a sample's value depends on its index alone.
    auto x = (juce::uint32) i * 2654435761u;
    x ^= x >> 15;
    return (float) (x % 20001) / 10000.0f - 1.0f;
}

// Reverberation times read the textbook way, with no truncation: the energy
// integrated backwards from the end of the file, in dB, and the least-squares
// slope of every sample between -5 dB and the first sample at the range's end.
struct PlainFit
{
    double t20 = std::numeric_limits<double>::quiet_NaN(), t30 = std::numeric_limits<double>::quiet_NaN();
};

PlainFit plainSchroederFit (const juce::AudioBuffer<float>& response, double rate)
{
    const auto length = (size_t) response.getNumSamples();
    std::vector<double> remaining (length + 1, 0.0);
    for (size_t i = length; i-- > 0;)
    {
        remaining[i] = remaining[i + 1];
        for (int c = 0; c < response.getNumChannels(); ++c)
            remaining[i] += (double) response.getSample (c, (int) i) * response.getSample (c, (int) i);
    }

    auto fit = [&] (double toDb)
    {
        auto db = [&] (size_t i) { return 10.0 * std::log10 (remaining[i] / remaining[0]); };
        size_t first = 0;
        while (first < length && db (first) > -5.0)
            ++first;
        double n = 0, sumT = 0, sumY = 0, sumTT = 0, sumTY = 0;
        for (auto i = first; i < length && remaining[i] > 0.0; ++i)
        {
            const auto t = (double) i / rate, y = db (i);
            n += 1, sumT += t, sumY += y, sumTT += t * t, sumTY += t * y;
            if (y <= toDb)
                return -60.0 / ((n * sumTY - sumT * sumY) / (n * sumTT - sumT * sumT));
        }
        return std::numeric_limits<double>::quiet_NaN();
    };
    return { fit (-25.0), fit (-35.0) };
}

std::vector<const morrowglass::DecayCurve*> allCurves (const morrowglass::ImpulseAnalysis& analysis)
{
    std::vector<const morrowglass::DecayCurve*> curves { &analysis.broadband };
    for (const auto& band : analysis.bands)
        curves.push_back (&band);
    return curves;
}

void setPlain (juce::AudioPluginInstance& instance, const morrowglass::ParameterSetting& setting)
{
    const auto& spec = mgl::parameterTable[(size_t) setting.tableIndex];
    const auto index = morrowglass::findParameterIndex (instance, juce::String (spec.id.data(), spec.id.size()));
    ASSERT_GE (index, 0);
    instance.getParameters()[index]->setValueNotifyingHost (morrowglass::normalisedValue (setting));
}
} // namespace

// The decay curve stops where the decay meets the noise (or the file's end)
// and the rest of the decay is added back, so the reverberation time holds
// however much of the decay the file shows; where the curve cannot cover a
// figure's range (with 10 dB to spare over a noise floor), the figure is
// "n/a" instead of a wrong number.
TEST (Ir, ReverberationTimeOfDecaysCutAtTheFloorOrBuriedInNoise)
{
    struct Case
    {
        const char* name;
        double rate, rt60, startDb;
        std::optional<double> noiseDb;
        double noiseSeconds;
        bool t20, t30; // measurable
        double gapSeconds = 0.0;
    };
    const Case cases[] = {
        { "48 kHz, 60 dB above the file's floor", 48000.0, 2.3, -30.0, std::nullopt, 0.0, true, true },
        { "384 kHz, 45 dB above the file's floor", 384000.0, 2.3, -45.0, std::nullopt, 0.0, true, true },
        { "384 kHz, 40 dB above the file's floor", 384000.0, 2.3, -50.0, std::nullopt, 0.0, true, true },
        { "48 kHz, noise 60 dB down", 48000.0, 1.0, -20.0, -80.0, 1.0, true, true },
        { "384 kHz, noise 55 dB down", 384000.0, 2.3, -30.0, -85.0, 1.0, true, true },
        // Long stretches of noise after the decay bend a curve integrated
        // over all of it: without the truncation these read several times too long.
        { "48 kHz, noise 50 dB down for 4 s", 48000.0, 1.2, -20.0, -70.0, 4.0, true, true },
        { "384 kHz, noise 50 dB down for 3 s", 384000.0, 1.5, -40.0, -90.0, 3.0, true, true },
        { "48 kHz, noise 43 dB down: no T30", 48000.0, 0.8, -20.0, -63.0, 1.0, true, false },
        { "384 kHz, noise 32 dB down: too close for either", 384000.0, 1.5, -40.0, -72.0, 1.0, false, false },
        { "48 kHz, noise 15 dB down: nothing to read", 48000.0, 2.0, -20.0, -35.0, 1.0, false, false },
        // A silent gap between the early reflections and the decay is no
        // noise floor: the decay after it is measured, however long it is.
        { "48 kHz, a 250 ms gap, cut at the floor", 48000.0, 2.3, -30.0, std::nullopt, 0.0, true, true, 0.25 },
        { "384 kHz, a 250 ms gap, cut at the floor", 384000.0, 2.3, -40.0, std::nullopt, 0.0, true, true, 0.25 },
        { "48 kHz, a 100 ms gap, noise 60 dB down", 48000.0, 1.0, -20.0, -80.0, 1.0, true, true, 0.1 },
        { "384 kHz, a 300 ms gap, noise 55 dB down", 384000.0, 1.5, -30.0, -85.0, 0.5, true, true, 0.3 },
    };

    int seed = 11;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto analysis = morrowglass::analyseImpulse (
            syntheticDecay (c.rate, c.rt60, c.startDb, c.noiseDb, c.noiseSeconds, seed++, c.gapSeconds), c.rate);
        ASSERT_EQ (analysis.bands.size(), morrowglass::octaveCentres().size());

        for (const auto* curve : allCurves (analysis))
        {
            SCOPED_TRACE (curve->centreHz);
            // A narrow low band holds few independent cycles of the noise
            // within the fitting window, so its estimate scatters more.
            const auto tolerance = (curve->centreHz > 0.0 && curve->centreHz < 500.0 ? 0.12 : 0.05) * c.rt60;
            const std::pair<double, bool> figures[] = { { curve->rt60FromT20, c.t20 }, { curve->rt60FromT30, c.t30 } };
            for (const auto& [measured, measurable] : figures)
            {
                if (measurable)
                    EXPECT_NEAR (measured, c.rt60, tolerance);
                else
                    EXPECT_TRUE (std::isnan (measured)) << measured;
            }
        }
    }
}

// The plug-in's halls as the ir command measures them, against an
// independent reading of the same responses: Schroeder's backward
// integration over the whole file, with nothing cut or added, fitted sample
// by sample between -5 and -25 (-35) dB. The tool's files end at -90 dBFS,
// 50 dB and more under the late decay's start, which leaves that plain curve
// straight over the range it is read from. The cases include the halls whose
// late tail follows a silent pause (the Synth Halls), long pre-delays, a dry
// impulse before the pause, and a long decay at a high rate.
TEST (Ir, ReverberationTimesAgreeWithAnIndependentSchroederFitForEveryHall)
{
    struct Case
    {
        juce::String name;
        double rate;
        int hall; // -1: the defaults
        std::vector<const char*> values;
    };
    std::vector<Case> cases;
    for (int hall = 0; hall < (int) mgl::hallNames.size(); ++hall)
        cases.push_back ({ juce::String (mgl::hallNames[(size_t) hall].data(), mgl::hallNames[(size_t) hall].size()), 48000.0, hall, {} });
    cases.push_back ({ "pre-delay 250 ms", 48000.0, -1, { "preDelay=250" } });
    cases.push_back ({ "pre-delay 100 ms, half dry", 48000.0, -1, { "preDelay=100", "mix=50" } });
    cases.push_back ({ "Cathedral L, 17 s after 250 ms, at 192 kHz", 192000.0, 20, { "decay=17", "preDelay=250" } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        morrowglass::RenderSettings settings;
        settings.preRollSeconds = morrowglass::settlingSeconds;
        settings.hall = c.hall;
        for (const auto* text : c.values)
            ASSERT_TRUE (morrowglass::parseSetting (text, settings.values.emplace_back()).wasOk()) << text;
        morrowglass::RenderResult result;
        ASSERT_TRUE (morrowglass::render (bundle(), morrowglass::unitImpulse(), c.rate, settings, result).wasOk());

        const auto analysis = morrowglass::analyseImpulse (result.audio, c.rate);
        const auto independent = plainSchroederFit (result.audio, c.rate);
        EXPECT_NEAR (analysis.broadband.rt60FromT20, independent.t20, 0.05 * independent.t20);
        EXPECT_NEAR (analysis.broadband.rt60FromT30, independent.t30, 0.05 * independent.t30);
    }
}

// Responses no stable plug-in gives still analyse and draw: nothing crashes,
// nothing is measured where there is nothing to measure, and the level axis'
// labels fit their column however loud the response.
TEST (Ir, AnyResponseAnalysesAndDrawsReadably)
{
    constexpr double rate = 48000.0;
    const auto decaying = [] (int i) { return noise (i) * (float) std::pow (10.0, -3.0 * i / rate / 1.5); };

    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> response;
        std::optional<bool> measurable; // nothing: what the band filters' own ringing gives
    };
    const Case cases[] = {
        { "silent", generated (48000, [] (int) { return 0.0f; }), false },
        { "a single sample", generated (48000, [] (int i) { return i == 0 ? 1.0f : 0.0f; }), std::nullopt },
        { "NaN inside", generated (48000, [&] (int i) { return i == 24000 ? std::numeric_limits<float>::quiet_NaN() : decaying (i); }), false },
        { "infinite from the start", generated (48000, [] (int) { return std::numeric_limits<float>::infinity(); }), false },
        { "growing", generated (96000, [] (int i) { return noise (i) * (float) std::exp (3.0 * i / rate); }), false },
        { "decaying at 1e30", generated (96000, [&] (int i) { return 1.0e30f * decaying (i); }), true },
        { "decaying at float's largest", generated (96000, [&] (int i) { return std::numeric_limits<float>::max() * decaying (i); }), true },
        { "decaying", generated (96000, decaying), true },
    };

    const juce::Font axisFont (morrowglass::axisFontSize);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto analysis = morrowglass::analyseImpulse (c.response, rate);
        for (const auto* curve : allCurves (analysis))
        {
            if (! c.measurable.has_value())
                continue;
            if (*c.measurable)
                EXPECT_NEAR (curve->rt60FromT20, 1.5, 0.15) << curve->centreHz << " Hz: the level does not change the time";
            else
            {
                EXPECT_TRUE (std::isnan (curve->rt60FromT20)) << curve->centreHz;
                EXPECT_TRUE (std::isnan (curve->rt60FromT30)) << curve->centreHz;
            }
        }
        const auto table = morrowglass::formatReverbTimes (analysis);
        if (c.measurable.has_value())
            EXPECT_EQ (table.contains ("n/a"), ! *c.measurable) << table;

        const auto picture = morrowglass::drawImpulsePicture (c.response, analysis, "title", "subtitle");
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), 1400);

        const auto axis = morrowglass::levelAxisFor (c.response);
        EXPECT_GE (axis.labels.size(), 5);
        for (const auto& label : axis.labels)
            EXPECT_LE (axisFont.getStringWidthFloat (label), (float) morrowglass::axisLabelWidth) << label;
    }
}

// Outputs that no setting produces are faults; outputs that merely are loud
// or long are not.
TEST (Render, OutputFaultsAreFoundAndOrdinaryOutputsPass)
{
    constexpr double rate = 48000.0;
    const auto thirtySeconds = (int) (30.5 * rate);
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> output;
        float inputPeak;
        bool tailCapped;
        const char* fault; // nullptr: none
    };
    const Case cases[] = {
        { "a decaying tail", generated (48000, [] (int i) { return noise (i) * (float) std::exp (-5.0 * i / rate); }), 1.0f, false, nullptr },
        { "NaN at 0.1 s", generated (48000, [] (int i) { return i == 4800 ? std::numeric_limits<float>::quiet_NaN() : 0.1f; }), 1.0f,
          false, "non-finite samples (NaN or infinity) from 0.100 s on" },
        { "infinity at 0.5 s", generated (48000, [] (int i) { return i >= 24000 ? std::numeric_limits<float>::infinity() : 0.0f; }), 1.0f,
          false, "non-finite samples (NaN or infinity) from 0.500 s on" },
        { "+120 dBFS from a full-scale input", generated (4800, [] (int i) { return i == 10 ? 1.0e6f : 0.0f; }), 1.0f, false,
          "the output peaks at +120.0 dBFS" },
        { "+120 dBFS from a +40 dBFS float input", generated (4800, [] (int i) { return i == 10 ? 1.0e6f : 0.0f; }), 100.0f, false,
          nullptr },
        { "growing until cut", generated (thirtySeconds, [] (int i) { return 1.0e-4f * noise (i) * (float) std::exp (0.2 * i / rate); }),
          1.0f, true, "the response does not decay" },
        { "a tone that never fades", generated (thirtySeconds, [] (int i) { return 0.01f * (float) std::sin (0.05 * i); }), 1.0f, true,
          "the response does not decay" },
        { "the slowest decay, cut at the floor", generated (thirtySeconds, [] (int i) { return noise (i) * (float) std::pow (10.0, -3.0 * i / rate / 20.0); }),
          1.0f, true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fault = morrowglass::findOutputFault (c.output, rate, c.inputPeak, 1, c.tailCapped);
        if (c.fault == nullptr)
            EXPECT_TRUE (fault.isEmpty()) << fault;
        else
            EXPECT_TRUE (fault.contains (c.fault)) << fault;
    }
}

// The tool lets the plug-in's glides settle before the impulse. With the
// modulation off, the response of a settled instance barely depends on when
// the impulse comes, so the tool's response must match that of a host that
// waited a whole second; without the pre-roll the cut filters' glide from
// 20 kHz shows in the first milliseconds.
TEST (Ir, TheImpulseFollowsSettledGlides)
{
    struct Case
    {
        double rate;
        int block;
    };
    for (const auto& c : { Case { 48000.0, 64 }, Case { 48000.0, 512 }, Case { 96000.0, 4096 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        morrowglass::RenderSettings settings;
        settings.blockSize = c.block;
        for (const char* text : { "modDepth=0", "wanderHz=0", "eqLoCut=400", "eqHiCut=3000", "inLoCut=200", "inHiCut=5000" })
            ASSERT_TRUE (morrowglass::parseSetting (text, settings.values.emplace_back()).wasOk()) << text;

        auto responseAfter = [&] (double preRollSeconds)
        {
            auto withPreRoll = settings;
            withPreRoll.preRollSeconds = preRollSeconds;
            morrowglass::RenderResult result;
            EXPECT_TRUE (morrowglass::render (bundle(), morrowglass::unitImpulse(), c.rate, withPreRoll, result).wasOk());
            return result.audio;
        };
        const auto tools = responseAfter (morrowglass::settlingSeconds);
        const auto unsettled = responseAfter (0.0);

        auto loaded = morrowglass::loadPlugin (bundle(), c.rate, c.block);
        ASSERT_TRUE (loaded) << loaded.error;
        auto& instance = *loaded.instance;
        for (const auto& setting : settings.values)
            setPlain (instance, setting);
        instance.prepareToPlay (c.rate, c.block);

        const auto compared = (int) (0.05 * c.rate);
        juce::AudioBuffer<float> block (2, c.block);
        juce::AudioBuffer<float> settled (2, compared + c.block);
        juce::MidiBuffer midi;
        for (int done = 0; done < (int) c.rate; done += c.block)
        {
            block.clear();
            instance.processBlock (block, midi);
        }
        for (int done = 0; done < compared; done += c.block)
        {
            block.clear();
            if (done == 0)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, 0, 1.0f);
            instance.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                settled.copyFrom (ch, done, block, ch, 0, c.block);
        }

        ASSERT_GE (tools.getNumSamples(), compared);
        float peak = 0.0f, toolsError = 0.0f, unsettledError = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < compared; ++i)
            {
                peak = juce::jmax (peak, std::abs (settled.getSample (ch, i)));
                toolsError = juce::jmax (toolsError, std::abs (tools.getSample (ch, i) - settled.getSample (ch, i)));
                unsettledError = juce::jmax (unsettledError, std::abs (unsettled.getSample (ch, i) - settled.getSample (ch, i)));
            }

        // Even with its modulation off the late reverb is not perfectly time
        // invariant: a response a second later differs by a few thousandths
        // of the peak (more after longer waits), where an unsettled one is off
        // by about the peak itself.
        ASSERT_GT (peak, 0.0f);
        EXPECT_LE (toolsError, 0.01f * peak) << "unsettled: " << unsettledError;
        EXPECT_GT (unsettledError, 0.5f * peak) << "the glide is visible without the pre-roll, or this test shows nothing";
    }
}
