#pragma once

#include <JuceHeader.h>

#include "BackgroundArt.h"
#include "FocusRing.h"
#include "SharpBackground.h"

#include <functional>

// Everything the editor shows, laid out once at 800 x 400 logical pixels and
// drawn at the window's scale as a whole: this is the one component the editor
// transforms, so every control in it keeps its relative place at any size, and
// text, controls and art are drawn for the pixels they land on (never an
// enlarged bitmap). It paints the page's art behind the controls and the focus
// ring over them, and it is the keyboard focus container of the controls:
// - Tab and Shift-Tab move the focus through the controls shown, in reading
//   order; a click on the art (outside any control) focuses the panel itself,
//   from which Tab goes to the first control;
// - Ctrl+Tab (and Ctrl+Shift+Tab) switch the page and focus its first control.
// The ring shows around a control the keyboard brought the focus to; a click
// that focuses a control shows none.
class ScaledContent : public juce::Component
{
public:
    explicit ScaledContent (juce::Typeface::Ptr artTypeface);

    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    void showPage (mgl::art::Page);
    mgl::art::Page getPage() const noexcept { return page; }

    // Ctrl+Tab: the owner switches the page (synchronously).
    std::function<void()> onSwitchPage;

    // The first control shown, in reading order (nullptr when none is).
    juce::Component* getFirstControl();

    FocusRing& getFocusRing() noexcept { return focusRing; }
    const SharpBackground& getBackground() const noexcept { return background; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // Moves the keyboard focus to a control as a key does: with the ring.
    void focusFromKeyboard (juce::Component& control);

private:
    SharpBackground background;
    FocusRing focusRing;
    mgl::art::Page page = mgl::art::Page::dashboard;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledContent)
};
