/*
 * Draws one fixed-size picture of an impulse response as three stacked panels that share one time
 * axis: the peak level of each pixel column per side, the decay curves and reverberation times
 * taken from an ImpulseAnalysis, and a spectrogram. drawImpulsePicture paints the background and
 * titles, then for each panel calls makePanel, which paints the panel's frame and heading at once
 * and splits its inside into a plot area and a side column; the panel's draw function then fills
 * both. levelAxisFor is also public and supplies the first panel's grid and labels. Non-finite
 * samples are left out of every level and marked in red instead.
 */
#include "RenderPicture.h"

#include <cmath>

namespace morrowglass
{
namespace
{
// The whole image in pixels. The panels sit at fixed tops and heights (82+230, 326+400, 740+300),
// so the last one ends 20 pixels above the bottom edge.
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
const juce::Colour faultColour (0xffff5252);
// The level gainToDecibels gives for zero gain, and so the level of silent or empty columns. A
// peak above it means at least one finite non-zero sample.
constexpr float silentDb = -300.0f;

// One colour per octave band, low to high, distinct on a dark background.
const juce::Colour bandColours[] = { juce::Colour (0xffef5350), juce::Colour (0xffffa726), juce::Colour (0xffffee58),
                                     juce::Colour (0xff66bb6a), juce::Colour (0xff26c6da), juce::Colour (0xff6f86ff),
                                     juce::Colour (0xffc77dff) };

juce::Font font (float size, bool bold = false)
{
    return juce::Font (size, bold ? juce::Font::bold : juce::Font::plain);
}

// Centres from 1000 Hz up are shown in kilohertz; lower centres are truncated to whole hertz.
juce::String bandLabel (double centreHz)
{
    return centreHz >= 1000.0 ? juce::String (centreHz / 1000.0) + " kHz" : juce::String ((int) centreHz) + " Hz";
}

juce::String secondsText (double seconds)
{
    // Reverberation times the analysis could not measure arrive as NaN and are shown as "n/a";
    // others get two decimals.
    return std::isnan (seconds) ? juce::String ("n/a") : juce::String (seconds, 2) + " s";
}

// A tick spacing that puts between five and twelve ticks on the axis.
double tickStep (double span)
{
    // Returns the first step giving at most twelve intervals. For a 3 s span: 0.2 gives 15, 0.25
    // gives 12, so ticks fall every 0.25 s. Spans above 120 s still get 10 s steps.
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
    // Index of the last stop; there are six gaps between the seven stops.
    constexpr int last = (int) std::size (stops) - 1;
    // NaN fails every comparison, so it is caught before the clamp: it would
    // otherwise turn into a wild index.
    const auto x = (level > 0.0f ? juce::jmin (level, 1.0f) : 0.0f) * (float) last;
    // Capping i at last - 1 keeps stops[i + 1] in range at level 1: x = 6 gives i = 5 with
    // fraction 1, which is the last stop. Level 0.5 gives x = 3, i = 3, fraction 0, which is
    // exactly stops[3].
    const auto i = juce::jmin ((int) x, last - 1);
    return stops[i].interpolatedWith (stops[i + 1], x - (float) i);
}

} // namespace

// Scans every channel for the largest finite magnitude, so a NaN or infinity cannot push the axis
// up.
LevelAxis levelAxisFor (const juce::AudioBuffer<float>& response)
{
    float peak = 0.0f;
    for (int c = 0; c < response.getNumChannels(); ++c)
        for (int i = 0; i < response.getNumSamples(); ++i)
            if (const auto sample = response.getSample (c, i); std::isfinite (sample))
                peak = juce::jmax (peak, std::abs (sample));

    LevelAxis axis;
    axis.peakDb = juce::Decibels::gainToDecibels (peak, silentDb);
    // The top is the next step above the peak, and never below full scale.
    axis.topDb = juce::jmax (0.0f, axis.stepDb * std::ceil (axis.peakDb / axis.stepDb));
    // The half-decibel slack keeps the bottom label despite float rounding. With top 0 and range
    // 120 this gives seven labels, from 0 down to -120 dB, and only positive values get a plus
    // sign.
    for (float db = axis.topDb; db >= axis.topDb - axis.rangeDb - 0.5f; db -= axis.stepDb)
        axis.labels.add ((db > 0.0f ? "+" : "") + juce::String ((int) db) + " dB");
    return axis;
}

namespace
{
// frame is the whole rounded box, plot the data area, side the column of legends and figures to
// its right.
struct Panel
{
    juce::Rectangle<int> frame, plot, side;
};

// Paints at once, so the panels are drawn in the order they are made. Inside the frame, 36 px on
// top hold the heading, 30 px below the time labels, 62 px left the axis labels. With the 1360 px
// frame this leaves a 234 px side column, a 24 px gap and a 1024 px plot.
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

// Each tick sits at t / seconds of the plot's width. The 1e-9 slack keeps the last tick when
// repeated additions of the step overshoot the span slightly. Labels get two decimals for steps
// under 0.1 s, one under 1 s, none otherwise.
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

// The loudest finite sample of each pixel column, per channel, in dBFS, and
// the first time a non-finite sample appears (negative: none).
struct ColumnLevels
{
    std::vector<std::vector<float>> peakDb; // [channel][column]
    std::vector<bool> nonFinite;            // [column]
    double firstNonFiniteSeconds = -1.0;
};

// Splits the samples evenly over the columns, forming the products in 64 bits so long responses do
// not overflow int. When there are fewer samples than columns, each column still reads at least
// one sample: 500 samples over 1024 columns give column 3 the range [1, 2). An empty buffer gives
// every column no samples and so silentDb.
ColumnLevels columnLevels (const juce::AudioBuffer<float>& response, double sampleRate, int columns)
{
    ColumnLevels levels;
    const auto length = response.getNumSamples();
    levels.nonFinite.assign ((size_t) columns, false);

    for (int c = 0; c < response.getNumChannels(); ++c)
    {
        const auto* samples = response.getReadPointer (c);
        std::vector<float> peaks ((size_t) columns, silentDb);

        for (int x = 0; x < columns; ++x)
        {
            const auto from = (int) ((juce::int64) x * length / columns);
            const auto to = juce::jmin (length, juce::jmax (from + 1, (int) ((juce::int64) (x + 1) * length / columns)));
            float peak = 0.0f;
            for (int i = from; i < to; ++i)
            {
                // Column x is marked non-finite if any channel holds a bad sample there. The
                // earliest time is kept as a minimum across channels, because each channel is
                // scanned from the start again.
                if (std::isfinite (samples[i]))
                    peak = juce::jmax (peak, std::abs (samples[i]));
                else
                {
                    levels.nonFinite[(size_t) x] = true;
                    if (levels.firstNonFiniteSeconds < 0.0 || i / sampleRate < levels.firstNonFiniteSeconds)
                        levels.firstNonFiniteSeconds = i / sampleRate;
                }
            }
            peaks[(size_t) x] = juce::Decibels::gainToDecibels (peak, silentDb);
        }
        levels.peakDb.push_back (std::move (peaks));
    }
    return levels;
}

void drawLevelEnvelope (juce::Graphics& g, const Panel& p, const juce::AudioBuffer<float>& ir, double sampleRate, double seconds)
{
    const auto plot = p.plot;
    drawTimeAxis (g, plot, seconds, true);

    const auto axis = levelAxisFor (ir);
    // Maps a level linearly from topDb at the plot's top to topDb - rangeDb at its bottom.
    // Clamping sends silent columns to the bottom edge, where the test below draws nothing.
    auto yFor = [&] (float db)
    {
        const auto below = juce::jlimit (0.0f, axis.rangeDb, axis.topDb - db);
        return (float) plot.getY() + below / axis.rangeDb * (float) plot.getHeight();
    };

    g.setFont (font (axisFontSize));
    for (int i = 0; i < axis.labels.size(); ++i)
    {
        const auto y = yFor (axis.topDb - (float) i * axis.stepDb);
        g.setColour (gridLine);
        g.drawHorizontalLine ((int) std::round (y), (float) plot.getX(), (float) plot.getRight());
        g.setColour (mutedText);
        g.drawText (axis.labels[i], plot.getX() - axisLabelWidth - 6, (int) y - 7, axisLabelWidth, 14, juce::Justification::centredRight);
    }

    // One column per plot pixel, so each bar below is one pixel wide.
    const auto levels = columnLevels (ir, sampleRate, plot.getWidth());

    // Where the plug-in produced NaN or infinity there is no level to draw.
    g.setColour (faultColour.withAlpha (0.35f));
    for (int x = 0; x < plot.getWidth(); ++x)
        if (levels.nonFinite[(size_t) x])
            g.fillRect (plot.getX() + x, plot.getY(), 1, plot.getHeight());

    const int channels[] = { 1, 0 }; // the left side is drawn on top
    for (auto c : channels)
    {
        // A mono buffer has no channel 1, so only the left side is drawn.
        if (c >= (int) levels.peakDb.size())
            continue;

        g.setColour ((c == 0 ? leftColour : rightColour).withAlpha (0.7f));
        for (int x = 0; x < plot.getWidth(); ++x)
        {
            // Each bar is filled from the column's peak level down to the bottom of the plot.
            const auto top = yFor (levels.peakDb[(size_t) c][(size_t) x]);
            if (top < (float) plot.getBottom())
                g.fillRect ((float) (plot.getX() + x), top, 1.0f, (float) plot.getBottom() - top);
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
    // "Silent" means no finite non-zero sample on any channel.
    g.drawText (axis.peakDb > silentDb ? "Peak " + juce::String (axis.peakDb, 1) + " dBFS" : juce::String ("Silent"),
                side.removeFromTop (20), juce::Justification::centredLeft);
    g.drawText ("Length " + juce::String (seconds, 2) + " s", side.removeFromTop (20), juce::Justification::centredLeft);

    // Shown only when a non-finite sample was found; a negative value means none.
    if (levels.firstNonFiniteSeconds >= 0.0)
    {
        g.setColour (faultColour);
        g.drawFittedText ("Non-finite samples from " + juce::String (levels.firstNonFiniteSeconds, 3) + " s",
                          side.removeFromTop (36), juce::Justification::topLeft, 2);
    }
}

void drawDecayCurves (juce::Graphics& g, const Panel& p, const ImpulseAnalysis& analysis, double seconds)
{
    constexpr float floorDb = -90.0f;
    const auto plot = p.plot;
    drawTimeAxis (g, plot, seconds, true);

    // Linear from 0 dB at the top to -90 dB at the bottom; levels outside that range are pinned to
    // the edges.
    auto yFor = [&] (float db) { return plot.getY() + (juce::jlimit (floorDb, 0.0f, db) / floorDb) * (float) plot.getHeight(); };

    g.setFont (font (12.0f));
    for (int db = 0; db >= (int) floorDb; db -= 10)
    {
        const auto y = yFor ((float) db);
        g.setColour (gridLine);
        g.drawHorizontalLine ((int) std::round (y), (float) plot.getX(), (float) plot.getRight());
        g.setColour (mutedText);
        g.drawText (juce::String (db) + " dB", plot.getX() - axisLabelWidth - 6, (int) y - 7, axisLabelWidth, 14,
                    juce::Justification::centredRight);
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

    // Time between curve points. A step of 48 at 48 kHz gives 1 ms per point.
    const auto secondsPerPoint = analysis.step / analysis.sampleRate;
    auto drawCurve = [&] (const DecayCurve& curve, juce::Colour colour, float thickness)
    {
        if (curve.edcDb.empty())
            return;

        juce::Path path;
        // One path vertex per pixel column. With 2 s over 1024 px, x = 512 is t = 1 s, which is
        // point 1000 at 1 ms per point (index truncated).
        for (int x = 0; x <= plot.getWidth(); ++x)
        {
            // The curve ends where the decay met the noise or the file's end.
            const auto t = seconds * x / plot.getWidth();
            const auto index = (size_t) (t / secondsPerPoint);
            if (index >= curve.edcDb.size())
                break;
            const auto db = curve.edcDb[index];
            const auto point = juce::Point<float> ((float) (plot.getX() + x), yFor (db));
            if (x == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
            // Past the floor every point would lie on the bottom line, so the path stops at the
            // first one that reaches it.
            if (db <= floorDb)
                break;
        }

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    // The bands go first and the thicker broadband curve last, so it stays on top. Colours repeat
    // if there are more bands than colours.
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

    // Each call takes the next 24 px row off side, which is captured by reference, so the table
    // rows follow the call order.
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
    g.drawFittedText ("Backward-integrated octave-band energy, cut where the decay meets the noise (Lundeby) and "
                      "compensated; RT60 from the slope from -5 to -25 dB (T20) and to -35 dB (T30), dashed.",
                      side.removeFromTop (84), juce::Justification::topLeft, 6);
}

void drawSpectrogram (juce::Graphics& g, const Panel& p, const juce::AudioBuffer<float>& ir, double sampleRate, double seconds)
{
    constexpr float rangeDb = 100.0f;
    const auto plot = p.plot;
    // Pixel rows are spaced logarithmically, from 40 Hz at the bottom to 20 kHz or Nyquist,
    // whichever is lower, at the top.
    const auto lowHz = 40.0;
    const auto highHz = juce::jmin (20000.0, 0.5 * sampleRate);
    // Asks for one spectrogram column per plot pixel, so column x of the result is drawn in pixel
    // column x.
    const auto spec = spectrogram (ir, plot.getWidth());

    juce::Image cells (juce::Image::RGB, plot.getWidth(), plot.getHeight(), false);
    for (int x = 0; x < plot.getWidth(); ++x)
    {
        const auto& column = spec.columnsDb[(size_t) x];
        for (int y = 0; y < plot.getHeight(); ++y)
        {
            // The row's centre frequency; y + 0.5 samples the middle of the pixel, and row 0 is
            // the top.
            const auto hz = lowHz * std::pow (highHz / lowHz, 1.0 - (y + 0.5) / plot.getHeight());
            const auto position = hz / sampleRate * spec.fftSize;
            // Capping at size - 2 keeps bin + 1 in range for frequencies at or near Nyquist. With
            // fftSize 2048 at 48 kHz, 1000 Hz sits at 42.67: bin 42, fraction 0.67 toward bin 43.
            const auto bin = juce::jmin ((size_t) position, column.size() - 2);
            const auto fraction = (float) (position - (double) bin);
            const auto db = column[bin] + (column[bin + 1] - column[bin]) * fraction;
            // Maps 0 dB to 1, pale yellow, and -100 dB or lower to 0, black: -50 dB gives 0.5.
            // Silent cells at -300 dB come out black.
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
        // The same logarithmic mapping as the pixel rows, so each line lands on the row of its
        // frequency. At a 32 kHz sample rate the top is 16 kHz, so the 20 kHz line is skipped.
        const auto y = plot.getY() + (float) (1.0 - std::log (hz / lowHz) / std::log (highHz / lowHz)) * (float) plot.getHeight();
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawHorizontalLine ((int) std::round (y), (float) plot.getX(), (float) plot.getRight());
        g.setColour (mutedText);
        g.drawText (hz >= 1000.0 ? juce::String (hz / 1000.0) + " kHz" : juce::String ((int) hz) + " Hz", plot.getX() - 62, (int) y - 7,
                    56, 14, juce::Justification::centredRight);
    }

    // Colour bar.
    auto side = p.side;
    // The bar runs from 0 dB at its top to -rangeDb at its bottom, matching the cells' colour
    // mapping.
    auto bar = side.removeFromLeft (18).withTrimmedTop (4);
    for (int y = 0; y < bar.getHeight(); ++y)
    {
        g.setColour (heat (1.0f - (float) y / (float) bar.getHeight()));
        g.fillRect (bar.getX(), bar.getY() + y, bar.getWidth(), 1);
    }
    g.setColour (mutedText);
    for (int db = 0; db >= -(int) rangeDb; db -= 20)
    {
        // A label every 20 dB, placed at its fraction of the bar's height: -40 dB sits 40 % of the
        // way down.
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
    // A cleared RGB image; the background fill covers it all before anything else is drawn.
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    g.setColour (textColour);
    g.setFont (font (24.0f, true));
    g.drawText (title, 24, 14, width - 48, 30, juce::Justification::centredLeft);
    g.setColour (mutedText);
    g.setFont (font (15.0f));
    g.drawText (subtitle, 24, 46, width - 48, 22, juce::Justification::centredLeft);

    // All three panels share this span. The 1 ms floor keeps an empty response from giving a zero
    // span, which the time mappings divide by.
    const auto seconds = juce::jmax (1.0e-3, impulseResponse.getNumSamples() / analysis.sampleRate);
    drawLevelEnvelope (g, makePanel (g, 82, 230, "Level (peak, dBFS)"), impulseResponse, analysis.sampleRate, seconds);
    drawDecayCurves (g, makePanel (g, 326, 400, "Energy decay per octave band"), analysis, seconds);
    drawSpectrogram (g, makePanel (g, 740, 300, "Spectrogram"), impulseResponse, analysis.sampleRate, seconds);
    return image;
}
} // namespace morrowglass
