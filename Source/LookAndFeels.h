#pragma once

#include <JuceHeader.h>

// The drawing of the editor's controls. Each editor owns one instance of every
// look-and-feel; they hold nothing but colours (and the dot knob's proportions),
// so all the controls of one kind share a single object.

// What every slider of the editor shares: the bubble that shows its value
// while it is dragged, hovered or turned with the wheel (the framework's
// slider pop-up). It is drawn like the knobs, a purple body with a white
// outline, with white text in the editor's font, beside the control; without
// the framework's arrow, so it never reaches over the control.
class ValueBubbleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ValueBubbleLookAndFeel();

    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    static constexpr float bubbleFontHeight = 15.0f;

private:
    juce::Typeface::Ptr bubbleTypeface;
};

// The big decay knob: purple body, white ring, a white thumb riding on an arc
// whose colours are transparent unless a slider sets its own.
class LargeKnobLookAndFeel : public ValueBubbleLookAndFeel
{
public:
    LargeKnobLookAndFeel();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};

// Every small knob: the same body and ring, with a round dot outside the arc
// marking the value.
class DotKnobLookAndFeel : public ValueBubbleLookAndFeel
{
public:
    DotKnobLookAndFeel();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    juce::Colour knobColour;
    float outlineThickness;
    float arcInsetRatio;   // arc radius reduction, as a fraction of the knob width
    float dotSizeRatio;    // value dot diameter, as a fraction of the knob width
};

// The level sliders: a thin grey line, white up to the value, a white thumb.
class HorizontalSliderLookAndFeel : public ValueBubbleLookAndFeel
{
public:
    HorizontalSliderLookAndFeel();

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    static constexpr int thumbDiameter = 15;
    static constexpr float trackThickness = 2.0f;
};

// The algorithm box and its menu: white with black text; only colours change.
class WhiteComboLAF : public juce::LookAndFeel_V4
{
public:
    WhiteComboLAF();
};

// A click area over the navigation text painted in the background art.
class TransparentButton : public juce::Button
{
public:
    explicit TransparentButton (const juce::String& name);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// The preset bar, its menus and the editor's dialogs: white text in the
// editor's typeface on translucent dark controls, so that they sit on either
// page's art.
class PresetBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetBarLookAndFeel();

    // DM Sans at a height.
    juce::Font font (float height) const;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static constexpr float fontHeight = 14.0f;

private:
    juce::Typeface::Ptr typeface;
};
