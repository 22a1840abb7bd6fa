/*
 * Holds the fixed-size layout, scales it as one transformed component, paints the page's art
 * behind the controls and routes keyboard focus through a ReadingOrderTraverser whose steps show
 * the focus ring.
 */
#include "ScaledContent.h"

#include "EditorSize.h"
#include "ReadingOrderTraverser.h"

ScaledContent::ScaledContent (juce::Typeface::Ptr artTypeface) : background (std::move (artTypeface))
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    addAndMakeVisible (focusRing);
    setBounds (0, 0, mgl::editorsize::layoutWidth, mgl::editorsize::layoutHeight);
}

void ScaledContent::setScale (float newScale)
{
    scale = newScale;
    // The bounds stay at the layout size; the transform alone enlarges the component and its
    // children.
    setTransform (juce::AffineTransform::scale (scale));
}

void ScaledContent::showPage (mgl::art::Page newPage)
{
    page = newPage;
    repaint();
}

juce::Component* ScaledContent::getFirstControl()
{
    return ReadingOrderTraverser (*this).getDefaultComponent (this);
}

void ScaledContent::paint (juce::Graphics& g)
{
    background.paint (g, page, getLocalBounds());
}

void ScaledContent::resized()
{
    focusRing.setBounds (getLocalBounds());
}

bool ScaledContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only Ctrl+Tab, with or without Shift, and only when an owner handles it; other keys return
    // false so they travel on.
    if (key.getKeyCode() != juce::KeyPress::tabKey || ! mods.isCtrlDown() || mods.isAltDown() || onSwitchPage == nullptr)
        return false;

    onSwitchPage();

    // Looked up after the switch, so it is the first control of what is shown then.
    if (auto* first = getFirstControl())
        focusFromKeyboard (*first);

    return true;
}

void ScaledContent::focusFromKeyboard (juce::Component& control)
{
    focusRing.ringWhenFocused (&control);
    control.grabKeyboardFocus();
}

std::unique_ptr<juce::ComponentTraverser> ScaledContent::createKeyboardFocusTraverser()
{
    // Each Tab step rings the control it moves to.
    return std::make_unique<ReadingOrderTraverser> (*this, [this] (juce::Component* next) { focusRing.ringWhenFocused (next); });
}
