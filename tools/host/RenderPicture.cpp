#include "RenderPicture.h"

#include <cmath>

namespace morrowglass
{
namespace
{
constexpr int width = 1400;
constexpr int height = 1060;
constexpr int sideColumn = 250; // legends, colour bar and figures, right of the plots

const juce::Colour background (0xff0f1216);
const juce::Colour panelFill (0xff171b21);
const juce::Colour panelEdge (0xff2a303a);
const juce::Colour gridLine (0xff2a303a);
const juce::Colour textColour (0xffe7eaf0);
const juce::Colour mutedText (0xff8a93a3);
const juce::Colour leftColour (0xff4fd1c5);
const juce::Colour rightColour (0xfff6ad55);

// One colour per octave band, low to high, distinct on a dark background.
const juce::Colour bandColours[] = { juce::Colour (0xffef5350), juce::Colour (0xffffa726), juce::Colour (0xffffee58),
                                     juce::Colour (0xff66bb6a), juce::Colour (0xff26c6da), juce::Colour (0xff6f86ff),
                                     juce::Colour (0xffc77dff) };

juce::Font font (float size, bool bold = false)
{
    return juce::Font (size, bold ? juce::Font::bold : juce::Font::plain);
}

juce::String bandLabel (double centreHz)
{
    return centreHz >= 1000.0 ? juce::String (centreHz / 1000.0) + " kHz" : juce::String ((int) centreHz) + " Hz";
}

juce::String secondsText (double seconds)
{
    return std::isnan (seconds) ? juce::String ("-") : juce::String (seconds, 2) + " s";
}

// A tick spacing that puts between five and twelve ticks on the axis.
double tickStep (double span)
{
    for (double step : { 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0 })
        if (span / step <= 12.0)
            return step;
    return 10.0;
}

// The "magma" look: black through purple and red to pale yellow.
juce::Colour heat (float level)
{
    static const juce::Colour stops[] = { juce::Colour (0xff000004), juce::Colour (0xff2c115f), juce::Colour (0xff721f81),
                                          juce::Colour (0xffb73779), juce::Colour (0xfff1605d), juce::Colour (0xfffeb078),
                                          juce::Colour (0xfffcfdbf) };
    constexpr int last = (int) std::size (stops) - 1;
    const auto x = juce::jlimit (0.0f, 1.0f, level) * (float) last;
    const auto i = juce::jmin ((int) x, last - 1);
    return stops[i].interpolatedWith (stops[i + 1], x - (float) i);
}

struct Panel
{
    juce::Rectangle<int> frame, plot, side;
};

Panel makePanel (juce::Graphics& g, int top, int panelHeight, const juce::String& heading)
{
    Panel p;
    p.frame = { 20, top, width - 40, panelHeight };
    g.setColour (panelFill);
    g.fillRoundedRectangle (p.frame.toFloat(), 6.0f);
    g.setColour (panelEdge);
    g.drawRoundedRectangle (p.frame.toFloat().reduced (0.5f), 6.0f, 1.0f);

    g.setColour (textColour);
    g.setFont (font (15.0f, true));
    g.drawText (heading, p.frame.getX() + 16, top + 8, 700, 20, juce::Justification::centredLeft);

    auto inner = p.frame.withTrimmedTop (36).withTrimmedBottom (30).withTrimmedLeft (62).withTrimmedRight (16);
    p.side = inner.removeFromRight (sideColumn - 16);
    inner.removeFromRight (24);
    p.plot = inner;
    return p;
}

void drawTimeAxis (juce::Graphics& g, const juce::Rectangle<int>& plot, double seconds, bool labels)
{
    const auto step = tickStep (seconds);
    g.setFont (font (12.0f));

    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const auto x = plot.getX() + (float) (t / seconds) * (float) plot.getWidth();
        g.setColour (gridLine);
        g.drawVerticalLine ((int) std::round (x), (float) plot.getY(), (float) plot.getBottom());

        if (labels)
        {
            g.setColour (mutedText);
            g.drawText (juce::String (t, step < 0.1 ? 2 : (step < 1.0 ? 1 : 0)) + " s", (int) x - 30, plot.getBottom() + 6, 60, 16,
                        juce::Justification::centred);
        }
    }
}

void drawWaveform (juce::Graphics& g, const Panel& p, const juce::AudioBuffer<float>& ir, double seconds)
{
    const auto plot = p.plot;
    drawTimeAxis (g, plot, seconds, true);

    const auto peak = juce::jmax (ir.getMagnitude (0, ir.getNumSamples()), 1.0e-9f);
    const auto scale = 1.08f * peak;
    const auto mid = (float) plot.getCentreY();
    const auto half = (float) plot.getHeight() * 0.5f;

    g.setColour (gridLine);
    g.drawHorizontalLine ((int) mid, (float) plot.getX(), (float) plot.getRight());
    g.setColour (mutedText);
    g.setFont (font (12.0f));
    g.drawText ("+" + juce::String (peak, 2), plot.getX() - 60, plot.getY(), 54, 14, juce::Justification::centredRight);
    g.drawText ("0", plot.getX() - 60, (int) mid - 7, 54, 14, juce::Justification::centredRight);
    g.drawText ("-" + juce::String (peak, 2), plot.getX() - 60, plot.getBottom() - 14, 54, 14, juce::Justification::centredRight);

    const int channels[] = { 1, 0 }; // the left side is drawn on top
    for (auto c : channels)
    {
        if (c >= ir.getNumChannels())
            continue;

        g.setColour ((c == 0 ? leftColour : rightColour).withAlpha (0.85f));
        const auto* samples = ir.getReadPointer (c);

        for (int x = 0; x < plot.getWidth(); ++x)
        {
            const auto from = (int) ((juce::int64) x * ir.getNumSamples() / plot.getWidth());
            const auto to = juce::jmax (from + 1, (int) ((juce::int64) (x + 1) * ir.getNumSamples() / plot.getWidth()));
            const auto range = juce::FloatVectorOperations::findMinAndMax (samples + from, juce::jmin (to, ir.getNumSamples()) - from);
            const auto top = mid - range.getEnd() / scale * half;
            const auto bottom = mid - range.getStart() / scale * half;
            g.fillRect ((float) (plot.getX() + x), top, 1.0f, juce::jmax (1.0f, bottom - top));
        }
    }

    // The side column: which colour is which side, and the figures.
    auto side = p.side;
    g.setFont (font (13.0f));
    const std::pair<juce::Colour, const char*> keys[] = { { leftColour, "Left" }, { rightColour, "Right" } };
    for (auto& [colour, name] : keys)
    {
        auto row = side.removeFromTop (22);
        g.setColour (colour);
        g.fillRoundedRectangle (row.removeFromLeft (14).withSizeKeepingCentre (14, 4).toFloat(), 2.0f);
        g.setColour (textColour);
        g.drawText (name, row.withTrimmedLeft (10), juce::Justification::centredLeft);
    }

    side.removeFromTop (8);
    g.setColour (mutedText);
    g.drawText ("Peak " + juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS", side.removeFromTop (20),
                juce::Justification::centredLeft);
    g.drawText ("Length " + juce::String (seconds, 2) + " s", side.removeFromTop (20), juce::Justification::centredLeft);
}

void drawDecayCurves (juce::Graphics& g, const Panel& p, const ImpulseAnalysis& analysis, double seconds)
{
    constexpr float floorDb = -90.0f;
    const auto plot = p.plot;
    drawTimeAxis (g, plot, seconds, true);

    auto yFor = [&] (float db) { return plot.getY() + (juce::jlimit (floorDb, 0.0f, db) / floorDb) * (float) plot.getHeight(); };

    g.setFont (font (12.0f));
    for (int db = 0; db >= (int) floorDb; db -= 10)
    {
        const auto y = yFor ((float) db);
        g.setColour (gridLine);
        g.drawHorizontalLine ((int) std::round (y), (float) plot.getX(), (float) plot.getRight());
        g.setColour (mutedText);
        g.drawText (juce::String (db) + " dB", plot.getX() - 60, (int) y - 7, 54, 14, juce::Justification::centredRight);
    }

    // The window the reverberation times are read from.
    for (float db : { -5.0f, -25.0f, -35.0f })
    {
        juce::Path line;
        line.startNewSubPath ((float) plot.getX(), yFor (db));
        line.lineTo ((float) plot.getRight(), yFor (db));
        const float dashes[] = { 4.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (mutedText.withAlpha (0.6f));
        g.fillPath (dashed);
    }

    const auto secondsPerPoint = analysis.step / analysis.sampleRate;
    auto drawCurve = [&] (const DecayCurve& curve, juce::Colour colour, float thickness)
    {
        if (curve.edcDb.empty())
            return;

        juce::Path path;
        for (int x = 0; x <= plot.getWidth(); ++x)
        {
            const auto t = seconds * x / plot.getWidth();
            const auto index = (size_t) juce::jmin ((double) curve.edcDb.size() - 1, t / secondsPerPoint);
            const auto db = curve.edcDb[index];
            const auto point = juce::Point<float> ((float) (plot.getX() + x), yFor (db));
            if (x == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
            if (db <= floorDb)
                break;
        }

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    for (size_t i = 0; i < analysis.bands.size(); ++i)
        drawCurve (analysis.bands[i], bandColours[i % std::size (bandColours)], 1.8f);
    drawCurve (analysis.broadband, textColour, 2.6f);

    // The table of measured reverberation times.
    auto side = p.side;
    auto header = side.removeFromTop (22);
    g.setColour (mutedText);
    g.setFont (font (12.0f, true));
    g.drawText ("Band", header.removeFromLeft (96).withTrimmedLeft (24), juce::Justification::centredLeft);
    g.drawText ("RT60 T20", header.removeFromLeft (66), juce::Justification::centredRight);
    g.drawText ("T30", header.removeFromLeft (66), juce::Justification::centredRight);

    auto row = [&] (const juce::String& name, const DecayCurve& curve, juce::Colour colour)
    {
        auto r = side.removeFromTop (24);
        g.setColour (colour);
        g.fillRoundedRectangle (r.removeFromLeft (14).withSizeKeepingCentre (14, 4).toFloat(), 2.0f);
        g.setColour (textColour);
        g.setFont (font (13.0f));
        g.drawText (name, r.removeFromLeft (82).withTrimmedLeft (10), juce::Justification::centredLeft);
        g.drawText (secondsText (curve.rt60FromT20), r.removeFromLeft (66), juce::Justification::centredRight);
        g.setColour (mutedText);
        g.drawText (secondsText (curve.rt60FromT30), r.removeFromLeft (66), juce::Justification::centredRight);
    };

    for (size_t i = 0; i < analysis.bands.size(); ++i)
        row (bandLabel (analysis.bands[i].centreHz), analysis.bands[i], bandColours[i % std::size (bandColours)]);
    side.removeFromTop (4);
    row ("Broadband", analysis.broadband, textColour);

    side.removeFromTop (14);
    g.setColour (mutedText);
    g.setFont (font (11.5f));
    g.drawFittedText ("Schroeder backward integration of octave-band energy; RT60 from the least-squares slope "
                      "between -5 and -25 dB (T20) and -5 and -35 dB (T30), dashed.",
                      side.removeFromTop (80), juce::Justification::topLeft, 6);
}

void drawSpectrogram (juce::Graphics& g, const Panel& p, const juce::AudioBuffer<float>& ir, double sampleRate, double seconds)
{
    constexpr float rangeDb = 100.0f;
    const auto plot = p.plot;
    const auto lowHz = 40.0;
    const auto highHz = juce::jmin (20000.0, 0.5 * sampleRate);
    const auto spec = spectrogram (ir, plot.getWidth());

    juce::Image cells (juce::Image::RGB, plot.getWidth(), plot.getHeight(), false);
    for (int x = 0; x < plot.getWidth(); ++x)
    {
        const auto& column = spec.columnsDb[(size_t) x];
        for (int y = 0; y < plot.getHeight(); ++y)
        {
            const auto hz = lowHz * std::pow (highHz / lowHz, 1.0 - (y + 0.5) / plot.getHeight());
            const auto position = hz / sampleRate * spec.fftSize;
            const auto bin = juce::jmin ((size_t) position, column.size() - 2);
            const auto fraction = (float) (position - (double) bin);
            const auto db = column[bin] + (column[bin + 1] - column[bin]) * fraction;
            cells.setPixelAt (x, y, heat (1.0f + db / rangeDb));
        }
    }

    g.drawImageAt (cells, plot.getX(), plot.getY());
    {
        // Time labels below the cells, with ticks only at the edge: grid lines
        // would hide the decay.
        const auto step = tickStep (seconds);
        g.setFont (font (12.0f));
        g.setColour (mutedText);
        for (double t = 0.0; t <= seconds + 1e-9; t += step)
        {
            const auto x = plot.getX() + (float) (t / seconds) * (float) plot.getWidth();
            g.drawVerticalLine ((int) std::round (x), (float) plot.getBottom(), (float) plot.getBottom() + 4.0f);
            g.drawText (juce::String (t, step < 0.1 ? 2 : (step < 1.0 ? 1 : 0)) + " s", (int) x - 30, plot.getBottom() + 6, 60, 16,
                        juce::Justification::centred);
        }
    }

    g.setFont (font (12.0f));
    for (double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        if (hz < lowHz || hz > highHz)
            continue;
        const auto y = plot.getY() + (float) (1.0 - std::log (hz / lowHz) / std::log (highHz / lowHz)) * (float) plot.getHeight();
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawHorizontalLine ((int) std::round (y), (float) plot.getX(), (float) plot.getRight());
        g.setColour (mutedText);
        g.drawText (hz >= 1000.0 ? juce::String (hz / 1000.0) + " kHz" : juce::String ((int) hz) + " Hz", plot.getX() - 62, (int) y - 7,
                    56, 14, juce::Justification::centredRight);
    }

    // Colour bar.
    auto side = p.side;
    auto bar = side.removeFromLeft (18).withTrimmedTop (4);
    for (int y = 0; y < bar.getHeight(); ++y)
    {
        g.setColour (heat (1.0f - (float) y / (float) bar.getHeight()));
        g.fillRect (bar.getX(), bar.getY() + y, bar.getWidth(), 1);
    }
    g.setColour (mutedText);
    for (int db = 0; db >= -(int) rangeDb; db -= 20)
    {
        const auto y = bar.getY() + (int) ((float) -db / rangeDb * (float) bar.getHeight());
        g.drawText (juce::String (db) + " dB", bar.getRight() + 8, y - 7, 60, 14, juce::Justification::centredLeft);
    }
    side.removeFromLeft (80);
    g.setFont (font (11.5f));
    g.drawFittedText ("Hann window, " + juce::String (spec.fftSize) + "-point FFT, level relative to the loudest cell.",
                      side.removeFromTop (80), juce::Justification::topLeft, 6);
}
} // namespace

juce::Image drawImpulsePicture (const juce::AudioBuffer<float>& impulseResponse, const ImpulseAnalysis& analysis,
                                const juce::String& title, const juce::String& subtitle)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    g.setColour (textColour);
    g.setFont (font (24.0f, true));
    g.drawText (title, 24, 14, width - 48, 30, juce::Justification::centredLeft);
    g.setColour (mutedText);
    g.setFont (font (15.0f));
    g.drawText (subtitle, 24, 46, width - 48, 22, juce::Justification::centredLeft);

    const auto seconds = juce::jmax (1.0e-3, impulseResponse.getNumSamples() / analysis.sampleRate);
    drawWaveform (g, makePanel (g, 82, 230, "Waveform"), impulseResponse, seconds);
    drawDecayCurves (g, makePanel (g, 326, 400, "Energy decay per octave band"), analysis, seconds);
    drawSpectrogram (g, makePanel (g, 740, 300, "Spectrogram"), impulseResponse, analysis.sampleRate, seconds);
    return image;
}
} // namespace morrowglass
