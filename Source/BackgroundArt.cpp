// The editor's background art, drawn as vectors at whatever size the window
// shows it, so it stays sharp at every scale and on high-density screens.
//
// Every coordinate here is in the art's design space, 1600 x 800: twice the
// editor's layout, so the panels and titles are placed around the controls'
// bounds doubled.
#include "BackgroundArt.h"

namespace
{
constexpr int artWidth = mgl::art::designWidth;
constexpr int artHeight = mgl::art::designHeight;

const juce::Colour knobPurple (0xFF4B0387);

struct Art
{
    juce::Typeface::Ptr typeface;

    juce::Font font (float height, float kerning = 0.0f) const
    {
        juce::Font f (typeface);
        f.setHeight (height);
        f.setExtraKerningFactor (kerning);
        return f;
    }
};

// Text as a path, so it can take a gradient and be measured exactly.
juce::Path textPath (const juce::Font& font, const juce::String& text, float x, float baseline)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    juce::Path p;
    glyphs.createPath (p);
    return p;
}

// Places text so that its ink (not its font box) fills the given rows, centred
// on centreX. Used where the layout fixes where the letters must appear.
juce::Path inkFittedText (const juce::Font& font, const juce::String& text, float centreX, float inkTop, float inkBottom)
{
    auto p = textPath (font, text, 0.0f, 0.0f);
    const auto ink = p.getBounds();
    const auto scale = (inkBottom - inkTop) / ink.getHeight();
    p.applyTransform (juce::AffineTransform::translation (-ink.getCentreX(), -ink.getY())
                          .scaled (scale)
                          .translated (centreX, inkTop));
    return p;
}

juce::Path triangle (juce::Rectangle<float> box, bool pointingRight)
{
    juce::Path t;
    if (pointingRight)
        t.addTriangle (box.getTopLeft(), box.getBottomLeft(), { box.getRight(), box.getCentreY() });
    else
        t.addTriangle (box.getTopRight(), box.getBottomRight(), { box.getX(), box.getCentreY() });
    return t;
}

// A navigation text such as "Advanced" with its arrow, centred in the area the
// editor's click area covers; the letters fill the area's height.
void drawNavigation (juce::Graphics& g, const Art& art, juce::Rectangle<float> area, const juce::String& text,
                     bool arrowRight, juce::Colour colour)
{
    const auto h = area.getHeight();
    const auto arrowSize = h * 0.75f;
    const auto gap = h * 0.5f;

    auto p = textPath (art.font (h * 1.45f, 0.04f), text, 0.0f, 0.0f);
    const auto ink = p.getBounds();
    const auto scale = h / ink.getHeight();
    const auto textWidth = ink.getWidth() * scale;
    const auto left = area.getCentreX() - (textWidth + gap + arrowSize) * 0.5f;

    const auto textX = arrowRight ? left : left + arrowSize + gap;
    p.applyTransform (juce::AffineTransform::translation (-ink.getX(), -ink.getY())
                          .scaled (scale)
                          .translated (textX, area.getY()));

    const auto arrowX = arrowRight ? left + textWidth + gap : left;
    const auto arrowBox = juce::Rectangle<float> (arrowX, area.getCentreY() - arrowSize * 0.5f, arrowSize, arrowSize);
    g.setColour (colour);
    g.fillPath (p);
    g.fillPath (triangle (arrowBox, arrowRight));
}

// A titled panel: translucent fill with a soft sheen, 3-px white outline.
void drawPanel (juce::Graphics& g, const Art& art, juce::Rectangle<float> box, const juce::String& title,
                float titleTop, float titleBottom, juce::Colour tint)
{
    const float corner = 26.0f;

    // Soft shadow below the panel.
    for (int i = 6; i > 0; --i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.06f));
        g.fillRoundedRectangle (box.translated (0.0f, 6.0f).expanded ((float) i * 2.0f), corner + (float) i * 2.0f);
    }

    juce::ColourGradient fill (tint.withAlpha (0.22f), box.getX(), box.getY(),
                               tint.withAlpha (0.06f), box.getX(), box.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (box, corner);

    // Top sheen.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.07f), box.getX(), box.getY(),
                                juce::Colours::transparentWhite, box.getX(), box.getY() + 140.0f, false);
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (box.reduced (2.0f), corner - 2.0f);

    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (box.reduced (1.5f), corner - 1.5f, 3.0f);

    // Title in tracked capitals, with a hairline underneath.
    auto t = inkFittedText (art.font (34.0f, 0.1f), title, box.getCentreX(), titleTop, titleBottom);
    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.fillPath (t);

    const auto lineY = titleBottom + 14.0f;
    juce::ColourGradient rule (juce::Colours::transparentWhite, box.getX() + 30.0f, lineY,
                               juce::Colours::transparentWhite, box.getRight() - 30.0f, lineY, false);
    rule.addColour (0.5, juce::Colours::white.withAlpha (0.35f));
    g.setGradientFill (rule);
    g.fillRect (juce::Rectangle<float> (box.getX() + 30.0f, lineY, box.getWidth() - 60.0f, 1.5f));
}

// Scale marks around a knob, over its 288-degree sweep through the top.
void drawTicks (juce::Graphics& g, juce::Point<float> centre, float inner, float outer, int count, float thickness,
                juce::Colour colour)
{
    const auto start = juce::MathConstants<float>::pi * 1.2f;
    const auto end = juce::MathConstants<float>::pi * 2.8f;
    g.setColour (colour);

    for (int i = 0; i < count; ++i)
    {
        const auto a = start + (end - start) * (float) i / (float) (count - 1);
        const juce::Point<float> dir (std::sin (a), -std::cos (a));
        const bool major = i % 5 == 0;
        juce::Line<float> tick (centre + dir * inner, centre + dir * (major ? outer : (inner + outer) * 0.5f));
        g.drawLine (tick, major ? thickness * 1.4f : thickness);
    }
}

// A faint halo behind a knob, so the purple bodies sit in light.
void drawGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha)
{
    juce::ColourGradient glow (colour.withAlpha (alpha), centre.x, centre.y,
                               colour.withAlpha (0.0f), centre.x + radius, centre.y, true);
    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
}

void drawBrandMark (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    // A tall arched window of a hall, with its mullion and transom.
    const auto r = box.getWidth() * 0.5f;
    juce::Path arch;
    arch.startNewSubPath (box.getX(), box.getBottom());
    arch.lineTo (box.getX(), box.getY() + r);
    arch.addCentredArc (box.getCentreX(), box.getY() + r, r, r, 0.0f, -juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::halfPi);
    arch.lineTo (box.getRight(), box.getBottom());
    arch.closeSubPath();
    arch.startNewSubPath (box.getCentreX(), box.getY());
    arch.lineTo (box.getCentreX(), box.getBottom());
    arch.startNewSubPath (box.getX(), box.getY() + r * 1.6f);
    arch.lineTo (box.getRight(), box.getY() + r * 1.6f);

    g.setColour (colour);
    g.strokePath (arch, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawBackdrop (juce::Graphics& g, juce::Colour top, juce::Colour bottom)
{
    juce::ColourGradient bg (top, 0.0f, 0.0f, bottom, 0.0f, (float) artHeight, false);
    g.setGradientFill (bg);
    g.fillAll();

    // Vignette: darker towards the edges.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, artWidth * 0.5f, artHeight * 0.5f,
                                   juce::Colours::black.withAlpha (0.45f), 0.0f, 0.0f, true);
    g.setGradientFill (vignette);
    g.fillAll();
}

//==============================================================================
void drawDashboard (juce::Graphics& g, const Art& art)
{
    drawBackdrop (g, juce::Colour (0xFF15101F), juce::Colour (0xFF08060C));

    const juce::Point<float> decayCentre (800.0f, 443.0f);
    drawGlow (g, decayCentre, 360.0f, knobPurple.brighter (0.4f), 0.35f);
    drawGlow (g, { 800.0f, 100.0f }, 420.0f, knobPurple, 0.25f);

    // Branding: mark and maker at the top left, product at the top centre,
    // under the editor's preset bar (x 336 to 1264, y 16 to 64).
    drawBrandMark (g, { 40.0f, 38.0f, 24.0f, 34.0f }, juce::Colour (0xFFB9A3E0));
    auto maker = textPath (art.font (22.0f, 0.32f), "BRACKENVALE", 80.0f, 66.0f);
    g.setColour (juce::Colour (0xFFB9A3E0).withAlpha (0.85f));
    g.fillPath (maker);

    auto title = inkFittedText (art.font (64.0f, 0.28f), "MORROWGLASS", 800.0f, 84.0f, 120.0f);
    const auto titleBox = title.getBounds();
    juce::ColourGradient titleFill (juce::Colours::white, titleBox.getX(), titleBox.getY(),
                                    juce::Colour (0xFFCDB8F5), titleBox.getX(), titleBox.getBottom(), false);
    g.setGradientFill (titleFill);
    g.fillPath (title);
    g.strokePath (title, juce::PathStrokeType (0.8f));

    auto subtitle = inkFittedText (art.font (32.0f, 0.12f), "Hall Reverb", 800.0f, 134.0f, 154.0f);
    g.setColour (juce::Colour (0xFFB9A3E0));
    g.fillPath (subtitle);

    drawNavigation (g, art, { 1326.0f, 41.0f, 245.0f, 26.0f }, "Advanced", true, juce::Colours::white.withAlpha (0.9f));

    const auto panelTint = juce::Colour (0xFF6A3FB0);
    drawPanel (g, art, { 136.0f, 188.0f, 238.0f, 479.0f }, "FOCUS", 221.0f, 245.0f, panelTint);
    drawPanel (g, art, { 1226.0f, 188.0f, 238.0f, 479.0f }, "COLOR", 221.0f, 245.0f, panelTint);

    // Scale around the decay knob and the two side knobs of the centre.
    drawTicks (g, decayCentre, 156.0f, 171.0f, 41, 2.0f, juce::Colours::white.withAlpha (0.45f));
    for (auto c : { juce::Point<float> (555.8f, 534.8f), juce::Point<float> (1044.2f, 534.8f) })
        drawTicks (g, c, 62.0f, 70.0f, 11, 1.6f, juce::Colours::white.withAlpha (0.35f));

    // A quiet shelf for the three level sliders.
    const juce::Rectangle<float> shelf (110.0f, 686.0f, 1380.0f, 102.0f);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRoundedRectangle (shelf, 20.0f);
    juce::ColourGradient rule (juce::Colours::transparentWhite, shelf.getX(), 0.0f,
                               juce::Colours::transparentWhite, shelf.getRight(), 0.0f, false);
    rule.addColour (0.5, juce::Colours::white.withAlpha (0.25f));
    g.setGradientFill (rule);
    g.fillRect (juce::Rectangle<float> (shelf.getX(), shelf.getY(), shelf.getWidth(), 1.5f));
}

void drawAdvanced (juce::Graphics& g, const Art& art)
{
    drawBackdrop (g, juce::Colour (0xFF1D1D20), juce::Colour (0xFF0C0C0D));
    drawGlow (g, { 800.0f, 420.0f }, 700.0f, juce::Colour (0xFF8A8A90), 0.10f);

    drawNavigation (g, art, { 28.0f, 41.0f, 261.0f, 26.0f }, "Dashboard", false, juce::Colours::white.withAlpha (0.9f));

    // Product name, quietly, at the top right.
    auto name = textPath (art.font (22.0f, 0.32f), "MORROWGLASS", 0.0f, 0.0f);
    const auto nameInk = name.getBounds();
    name.applyTransform (juce::AffineTransform::translation (1571.0f - nameInk.getRight(), 64.0f));
    g.setColour (juce::Colour (0xFF9A9AA2));
    g.fillPath (name);

    const auto panelTint = juce::Colour (0xFF8C8C94);
    const std::pair<float, const char*> panels[] = {
        { 135.0f, "SPACE" }, { 408.0f, "HI DAMP" }, { 680.0f, "LO DAMP" }, { 952.0f, "MOD" }, { 1225.0f, "EQ" }
    };

    for (auto& [x, title] : panels)
        drawPanel (g, art, { x, 119.0f, 238.0f, 600.0f }, title, 162.0f, 186.0f, panelTint);
}
} // namespace

namespace mgl::art
{
void drawPage (juce::Graphics& g, Page page, const juce::Typeface::Ptr& typeface)
{
    const Art art { typeface };

    if (page == Page::advanced)
        drawAdvanced (g, art);
    else
        drawDashboard (g, art);
}

juce::Image renderPage (Page page, int width, int height, const juce::Typeface::Ptr& typeface)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) image.getWidth() / (float) designWidth,
                                                  (float) image.getHeight() / (float) designHeight));
    drawPage (g, page, typeface);
    return image;
}
} // namespace mgl::art
