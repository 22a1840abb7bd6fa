// The drawing of knobs and level sliders, checked on rendered pixels.
#include "LookAndFeels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour purple (0xFF4B0387);

bool isWhite (juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240; }
bool isPurple (juce::Colour c)
{
    return std::abs (c.getRed() - purple.getRed()) < 8 && std::abs (c.getGreen() - purple.getGreen()) < 8
           && std::abs (c.getBlue() - purple.getBlue()) < 8;
}

// Renders a knob the way a slider of that size paints it (no text box: the
// rotary area is the whole component).
juce::Image renderKnob (juce::LookAndFeel& laf, int size, float proportion, bool enabled = true)
{
    juce::Slider slider;
    slider.setLookAndFeel (&laf);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setEnabled (enabled);
    const auto params = slider.getRotaryParameters();

    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        laf.drawRotarySlider (g, 0, 0, size, size, proportion, params.startAngleRadians, params.endAngleRadians, slider);
    }
    slider.setLookAndFeel (nullptr);
    return image;
}

// The thumb centre for a proportion: angles clockwise from 12 o'clock over
// the default sweep of 1.2 pi to 2.8 pi.
juce::Point<int> thumbAt (float centre, float distance, float proportion)
{
    const auto angle = juce::MathConstants<float>::pi * (1.2f + 1.6f * proportion);
    return { (int) std::floor (centre + distance * std::sin (angle)),
             (int) std::floor (centre - distance * std::cos (angle)) };
}
} // namespace

TEST (KnobDrawing, ThumbSitsAtTheValueOnAnInvisibleArc)
{
    LargeKnobLookAndFeel large;
    DotKnobLookAndFeel dot;

    struct Knob { const char* what; juce::LookAndFeel& laf; int size; float thumbDistance; };
    // 145 px: radius 56.82, line 8, thumb at 52.82 px. 53 px: radius 13.2,
    // dot at 14.2 px.
    const Knob knobs[] = { { "large", large, 145, 52.82f }, { "dot", dot, 53, 14.2f } };
    const float proportions[] = { 0.0f, 0.5f, 1.0f };

    for (auto& knob : knobs)
    {
        const auto centre = (float) knob.size * 0.5f;

        for (auto p : proportions)
        {
            const auto image = renderKnob (knob.laf, knob.size, p);
            const auto thumb = thumbAt (centre, knob.thumbDistance, p);
            EXPECT_TRUE (isWhite (image.getPixelAt (thumb.x, thumb.y))) << knob.what << " at " << p;

            // Where the thumb would be for the other values there is only the
            // body: the arcs are transparent.
            for (auto other : proportions)
            {
                if (other == p)
                    continue;

                const auto elsewhere = thumbAt (centre, knob.thumbDistance, other);
                EXPECT_TRUE (isPurple (image.getPixelAt (elsewhere.x, elsewhere.y)))
                    << knob.what << " at " << p << ", looking at " << other;
            }

            // Body disc from the slider's origin, white ring at its edge.
            EXPECT_TRUE (isPurple (image.getPixelAt ((int) centre, (int) centre))) << knob.what;
            // The 1-px ring is centred on y 1, so the first row is half covered.
            EXPECT_GT (image.getPixelAt ((int) centre, 1).getGreen(), 100) << knob.what << " ring";
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << knob.what << " corner stays clear";
        }
    }
}

TEST (KnobDrawing, StraightUpAtHalfAndStillDrawnWhenDisabled)
{
    LargeKnobLookAndFeel large;
    const auto image = renderKnob (large, 145, 0.5f, false);

    // Thumb 16 px across, centred 52.82 px above the centre (72.5, 72.5).
    EXPECT_TRUE (isWhite (image.getPixelAt (72, 20)));
    EXPECT_TRUE (isWhite (image.getPixelAt (72, 26)));
    EXPECT_TRUE (isPurple (image.getPixelAt (72, 32)));
}

TEST (KnobDrawing, VisibleArcColourShowsTheFullBackgroundArc)
{
    LargeKnobLookAndFeel large;
    large.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::red);
    const auto image = renderKnob (large, 145, 0.0f);

    // At the top of the arc (thumb far away at lower left), 52.82 px above the
    // centre, the 8-px line is red.
    const auto c = image.getPixelAt (72, 20);
    EXPECT_GT (c.getRed(), 240);
    EXPECT_LT (c.getGreen(), 20);
}

TEST (LevelSliderDrawing, HairlineTrackWithFifteenPixelThumb)
{
    HorizontalSliderLookAndFeel laf;

    struct Case { double value; int thumbX; };
    // 145 x 15 px: the track runs from x 15 to 130 at y 7.5.
    const Case cases[] = { { 0.0, 15 }, { 0.5, 72 }, { 1.0, 130 } };

    for (auto& c : cases)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&laf);
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value);
        slider.setBounds (0, 0, 145, 15);

        const auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
        slider.setLookAndFeel (nullptr);

        EXPECT_TRUE (isWhite (image.getPixelAt (c.thumbX, 7))) << "thumb at " << c.value;
        EXPECT_TRUE (isWhite (image.getPixelAt (c.thumbX, 1))) << "thumb is 15 px across at " << c.value;

        // Left of the thumb the value line is white, right of it the grey
        // background line; both are 2 px thick, so 3 px away is clear.
        if (c.thumbX > 40)
            EXPECT_TRUE (isWhite (image.getPixelAt (25, 7))) << c.value;
        if (c.thumbX < 100)
            EXPECT_EQ (image.getPixelAt (115, 7).getRed(), 0x8A) << c.value;

        EXPECT_EQ (image.getPixelAt (115, 3).getAlpha(), 0) << "hairline track at " << c.value;
    }

    EXPECT_EQ (laf.getSliderThumbRadius (*std::make_unique<juce::Slider>()), 15);
}

TEST (ComboAndButton, ColoursAndInvisibleButton)
{
    WhiteComboLAF combo;
    EXPECT_EQ (combo.findColour (juce::ComboBox::backgroundColourId), juce::Colours::white);
    EXPECT_EQ (combo.findColour (juce::ComboBox::outlineColourId).getARGB(), 0x40000000u);
    EXPECT_EQ (combo.findColour (juce::ComboBox::textColourId), juce::Colours::black);
    EXPECT_EQ (combo.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x26000000u);
    EXPECT_EQ (combo.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::white);

    TransparentButton button ("pageNav");
    button.setBounds (0, 0, 40, 20);
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    for (int x = 0; x < 40; x += 5)
        EXPECT_EQ (image.getPixelAt (x, 10).getAlpha(), 0);
}
