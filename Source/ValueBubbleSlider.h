#pragma once

#include <JuceHeader.h>

// A slider whose value bubble (the framework's slider pop-up) also shows while
// the mouse wheel turns it. The framework shows the bubble on a drag and on
// hovering only, and a hover bubble times out even while the wheel keeps
// turning the control.
class ValueBubbleSlider : public juce::Slider
{
public:
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        juce::Slider::mouseWheelMove (e, wheel);

        // What a hover does: show the bubble if it is gone and restart its timeout.
        juce::Slider::mouseMove (e);
    }
};
