/*
 * Draws the editor's knobs, level sliders, value bubbles, combo box and preset bar. The two knob
 * classes share the helpers below, and draw in the same order: purple body at the slider's origin,
 * the full arc in the outline colour, the value arc in the fill colour, the thumb, then a white
 * ring on top. Each class sets its colours in its constructor. Drawing reads them back with
 * findColour on the component, so a colour set on one slider takes precedence over the
 * look-and-feel's default.
 */
#include "LookAndFeels.h"

#include "BinaryData.h"

namespace
{
// Fully transparent white: the knob arcs are stroked but stay invisible unless
// a slider overrides these colours.
const juce::Colour invisibleArc (0x00FFFFFFu);

juce::PathStrokeType knobArcStroke (float thickness)
{
    // Rounded caps give the arcs round ends at both the start angle and the value angle.
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Strokes the arc from the start angle to endAngle about centre.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float arcRadius, float startAngle,
                float endAngle, float lineW, juce::Colour colour)
{
    juce::Path arc;
    // Zero rotation, and true starts a fresh sub-path, so the path holds only this arc.
    arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (colour);
    g.strokePath (arc, knobArcStroke (lineW));
}

// Angles run clockwise from 12 o'clock, hence the quarter-turn offset.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float distance, float angle)
{
    // Angle 0 gives (centre.x, centre.y - distance), straight up; a quarter turn gives a point to
    // the right of the centre.
    return { centre.x + distance * std::cos (angle - juce::MathConstants<float>::halfPi),
             centre.y + distance * std::sin (angle - juce::MathConstants<float>::halfPi) };
}

// The knob body lies at the slider's own origin, whatever area the layout
// hands to the drawing.
juce::Rectangle<float> bodyArea (int width, int height)
{
    // A one-pixel inset keeps the body's outline stroke inside the component. A 60 by 60 knob gets
    // a body at (1, 1) that is 58 by 58.
    return { 1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f };
}

void setKnobColours (juce::LookAndFeel& laf)
{
    laf.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    // Both arcs default to transparent, so they are stroked but not seen.
    laf.setColour (juce::Slider::rotarySliderOutlineColourId, invisibleArc);
    laf.setColour (juce::Slider::rotarySliderFillColourId, invisibleArc);
}
} // namespace

//==============================================================================
ValueBubbleLookAndFeel::ValueBubbleLookAndFeel()
    : bubbleTypeface (juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf,
                                                                BinaryData::DMSansRegular_ttfSize))
{
    // Purple body and white outline, matching the knobs.
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour::fromString ("FF4b0387"));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colours::white);
    setColour (juce::TooltipWindow::textColourId, juce::Colours::white);
}

juce::Font ValueBubbleLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (bubbleTypeface).withHeight (bubbleFontHeight);
}

int ValueBubbleLookAndFeel::getSliderPopupPlacement (juce::Slider& slider)
{
    // Beside a knob, where it hides neither the knob nor the label under it;
    // above a level slider, whose label sits underneath.
    if (slider.isHorizontal())
        return juce::BubbleComponent::above;

    // Both sides are allowed, leaving the bubble to pick one of them.
    return juce::BubbleComponent::right | juce::BubbleComponent::left;
}

void ValueBubbleLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>&,
                                         const juce::Rectangle<float>& body)
{
    // The half-pixel inset puts the 1-pixel outline on pixel centres. The corner is capped at half
    // the height: a 20-pixel bubble gets 6, a 9-pixel one gets 4.5 and becomes a pill.
    const auto area = body.reduced (0.5f);
    const auto corner = juce::jmin (6.0f, area.getHeight() / 2.0f);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (area, corner);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

//==============================================================================
LargeKnobLookAndFeel::LargeKnobLookAndFeel()
{
    setKnobColours (*this);
}

void LargeKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider& slider)
{
    // The body colour is fixed here, not read from a colour ID, so unlike the arcs a slider cannot
    // override it.
    g.setColour (juce::Colour::fromString ("FF4b0387"));
    g.fillEllipse (bodyArea (width, height));

    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    // For a 100 by 100 knob at the origin, bounds are (10, 10, 80, 80) and radius is 80 / 2.2,
    // about 36.4. Then lineW is min(8, 18.2), which is 8, arcRadius is 32.4, and the centre is
    // (50, 50).
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.2f;
    // sliderPos is the value's proportion from 0 to 1, so 0.5 lands halfway between the start and
    // end angles.
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto lineW = juce::jmin (8.0f, radius * 0.5f);
    const auto arcRadius = radius - lineW * 0.5f;
    const auto centre = bounds.getCentre();

    strokeArc (g, centre, arcRadius, rotaryStartAngle, rotaryEndAngle, lineW, outline);

    // A disabled knob shows only the outline arc, with no value arc.
    if (slider.isEnabled())
        strokeArc (g, centre, arcRadius, rotaryStartAngle, toAngle, lineW, fill);

    // The thumb is twice the line width, so 16 pixels when lineW is 8.
    const auto thumbWidth = lineW * 2.0f;
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbWidth, thumbWidth)
                       .withCentre (pointOnCircle (centre, arcRadius, toAngle)));

    // The ring is drawn last, over the edge of the body and anything that reaches it.
    g.setColour (juce::Colours::white);
    g.drawEllipse (bodyArea (width, height), 1.0f);
}

juce::Slider::SliderLayout LargeKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // Delegates straight to the LookAndFeel_V2 layout, skipping any override between it and this
    // class.
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}

//==============================================================================
DotKnobLookAndFeel::DotKnobLookAndFeel()
    : knobColour (juce::Colour::fromString ("FF4b0387")),
      outlineThickness (1.0f),
      arcInsetRatio (0.1f),
      dotSizeRatio (0.2f)
{
    setKnobColours (*this);
}

void DotKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float rotaryStartAngle,
                                           float rotaryEndAngle, juce::Slider& slider)
{
    g.setColour (knobColour);
    g.fillEllipse (bodyArea (width, height));

    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    // The divisor is larger than the big knob's 2.2, so the arc sits further inside the body.
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.5f;
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto lineW = juce::jmin (8.0f, radius * 0.5f);
    // The inset scales with the knob's width, not its bounds. A 60 by 60 knob has bounds 40 by 40,
    // radius 16, lineW 8 and arcRadius 16 - 6 = 10.
    const auto arcRadius = radius - arcInsetRatio * (float) width;
    const auto centre = bounds.getCentre();

    strokeArc (g, centre, arcRadius, rotaryStartAngle, rotaryEndAngle, lineW, outline);

    if (slider.isEnabled())
        strokeArc (g, centre, arcRadius, rotaryStartAngle, toAngle, lineW, fill);

    // The dot sits just outside the body's arc and keeps its size even when
    // the knob is too small for an arc.
    const auto dotSize = dotSizeRatio * (float) width;
    // The dot sits on the unreduced radius plus one pixel. For that 60-pixel knob, a 12-pixel dot
    // is centred 17 pixels from the centre, so its size never depends on the arc.
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (dotSize, dotSize)
                       .withCentre (pointOnCircle (centre, radius + 1.0f, toAngle)));

    g.setColour (juce::Colours::white);
    // outlineThickness is a public field, so an owner can change the ring's weight after
    // construction.
    g.drawEllipse (bodyArea (width, height), outlineThickness);
}

juce::Slider::SliderLayout DotKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}

//==============================================================================
HorizontalSliderLookAndFeel::HorizontalSliderLookAndFeel()
{
    // Grey background line, white value line and white thumb.
    setColour (juce::Slider::thumbColourId, juce::Colours::white);
    setColour (juce::Slider::backgroundColourId, juce::Colour::fromString ("FF8a8a8a"));
    setColour (juce::Slider::trackColourId, juce::Colours::white);
}

void HorizontalSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto fw = (float) width;
    const auto fh = (float) height;
    const bool horizontal = slider.isHorizontal();

    if (slider.isBar())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        // A horizontal bar fills from x to sliderPos. A vertical bar fills from sliderPos down, so
        // it grows from the bottom. Both are inset half a pixel across their thickness.
        g.fillRect (horizontal ? juce::Rectangle<float> (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                               : juce::Rectangle<float> (fx + 0.5f, sliderPos, fw - 1.0f, fy + (fh - sliderPos)));
        // Bars are only filled: this framework version has no separate
        // outline drawing for linear sliders, and no editor control is a bar.
        return;
    }

    const bool isTwoVal = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const bool isThreeVal = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;

    // A fixed hairline track: the slider's height only sets the thumb's room.
    const auto stroke = juce::PathStrokeType (trackThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // A horizontal track runs along the vertical middle from left to right. A vertical track runs
    // up the horizontal centre from the bottom, so the value grows upwards.
    const juce::Point<float> startPoint (horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fy + fh);
    const juce::Point<float> endPoint (horizontal ? fx + fw : startPoint.x, horizontal ? startPoint.y : fy);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath (startPoint);
    backgroundTrack.lineTo (endPoint);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (backgroundTrack, stroke);

    juce::Point<float> minPoint, maxPoint, thumbPoint;

    if (isTwoVal || isThreeVal)
    {
        minPoint = { horizontal ? minSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : minSliderPos };
        maxPoint = { horizontal ? maxSliderPos : fw * 0.5f, horizontal ? fh * 0.5f : maxSliderPos };

        if (isThreeVal)
            thumbPoint = { horizontal ? sliderPos : fw * 0.5f, horizontal ? fh * 0.5f : sliderPos };
    }
    else
    {
        minPoint = startPoint;
        // A single-value slider's white line runs from the track's start to the value position.
        maxPoint = { horizontal ? sliderPos : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : sliderPos };
    }

    // A three-value slider's white line stops at its middle thumb; a two-value slider's stops at
    // the max position.
    const auto valueEnd = isThreeVal ? thumbPoint : maxPoint;

    juce::Path valueTrack;
    valueTrack.startNewSubPath (minPoint);
    valueTrack.lineTo (valueEnd);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (valueTrack, stroke);

    // Two-value sliders get no thumb, only the white span between their two positions.
    if (! isTwoVal)
    {
        // The thumb radius override is used here as the thumb's full diameter, 15 pixels.
        const auto thumbWidth = (float) getSliderThumbRadius (slider);
        g.setColour (slider.findColour (juce::Slider::thumbColourId));
        g.fillEllipse (juce::Rectangle<float> (thumbWidth, thumbWidth).withCentre (valueEnd));
    }
}

int HorizontalSliderLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return thumbDiameter;
}

juce::Slider::SliderLayout HorizontalSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}

//==============================================================================
WhiteComboLAF::WhiteComboLAF()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x40000000u));
    setColour (juce::ComboBox::arrowColourId, juce::Colours::black);
    setColour (juce::ComboBox::textColourId, juce::Colours::black);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white);
    setColour (juce::PopupMenu::textColourId, juce::Colours::black);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x26000000u));
}

//==============================================================================
TransparentButton::TransparentButton (const juce::String& name) : juce::Button (name) {}

// Paints nothing, so only the background art shows, while the button still takes clicks over its
// area.
void TransparentButton::paintButton (juce::Graphics&, bool, bool) {}

//==============================================================================
PresetBarLookAndFeel::PresetBarLookAndFeel()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize))
{
    // A dark panel colour, used only as the popup menu background.
    const auto panel = juce::Colour (0xFF1E1630);
    const auto purple = juce::Colour::fromString ("FF4b0387");

    // Buttons are translucent white, so either page's art shows through them.
    setColour (juce::TextButton::buttonColourId, juce::Colours::white.withAlpha (0.08f));
    setColour (juce::TextButton::buttonOnColourId, purple);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha (0.3f));
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::black.withAlpha (0.35f));
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha (0.3f));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::white.withAlpha (0.8f));
    setColour (juce::TextEditor::highlightColourId, purple.brighter (0.4f));
    setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour (juce::Label::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFFB9A3E0));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, purple);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

juce::Font PresetBarLookAndFeel::font (float height) const
{
    return juce::Font (typeface).withHeight (height);
}

juce::Font PresetBarLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return font (fontHeight);
}

juce::Font PresetBarLookAndFeel::getPopupMenuFont()
{
    // Menu items are one point larger than button text.
    return font (fontHeight + 1.0f);
}

void PresetBarLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                 bool highlighted, bool down)
{
    // The half-pixel inset keeps the 1-pixel outline within the button's bounds.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    // A toggled-on button uses buttonOnColourId and ignores the colour it was passed.
    const auto fill = button.getToggleState() ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;

    // A disabled button is drawn at half its fill's alpha.
    g.setColour (fill.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.fillRoundedRectangle (area, 4.0f);

    // Hover and press lay white over the fill, 10 percent for hover and 20 for pressed, on enabled
    // buttons only.
    if (button.isEnabled() && (highlighted || down))
    {
        g.setColour (juce::Colours::white.withAlpha (down ? 0.2f : 0.1f));
        g.fillRoundedRectangle (area, 4.0f);
    }

    // The outline comes from this look-and-feel's combo box outline colour, not the button's, so
    // every button shares it.
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}
