#pragma once

#include <JuceHeader.h>

// The ring around the control a user moved the keyboard focus to: drawn over
// the controls in the editor's colours (the lavender of the art's titles with
// a soft glow), round around a knob and a rounded rectangle around anything
// else. A click that focuses a control shows no ring, as a ring around every
// knob a user touches would only distract: the panel names the control the
// keyboard brought the focus to, and the ring shows while that control keeps
// the focus. It lies over the whole panel and takes no clicks and no focus.
class FocusRing : public juce::Component,
                  private juce::FocusChangeListener
{
public:
    FocusRing();
    ~FocusRing() override;

    static const juce::Colour ringColour;

    // The keyboard is taking the focus to this component (a descendant of
    // the ring's parent).
    void ringWhenFocused (juce::Component* target);

    // The component ringed now: the keyboard's target while it has the focus
    // and shows, else nullptr.
    juce::Component* getRingedComponent() const;

    // Where the ring runs, in this component's coordinates (which are its
    // parent's); empty when none shows.
    juce::Rectangle<float> getRingArea() const;

    void paint (juce::Graphics&) override;

private:
    void globalFocusChanged (juce::Component*) override;
    bool isRound() const;

    juce::Component::SafePointer<juce::Component> target;
};
