/*
 * Draws an outline around a target control while that control holds the keyboard focus, as a
 * transparent overlay on the control's parent. ringWhenFocused records the target through a
 * SafePointer, and every global focus change triggers a repaint. At paint time, getRingedComponent
 * checks that the target still has focus, is showing and sits inside the parent. getRingArea maps
 * the target's bounds into the ring's coordinates, grows them by the gap and squares them for
 * rotary sliders. paint then strokes a wide, faint glow with the thin ring on top.
 */
#include "FocusRing.h"

namespace
{
// Clear of a knob's body and its value dot, which sits just outside it.
constexpr float ringGap = 4.0f;
constexpr float ringThickness = 2.0f;
constexpr float glowThickness = 6.0f;
} // namespace

const juce::Colour FocusRing::ringColour (0xFFB9A3E0);

FocusRing::FocusRing()
{
    // Taking neither clicks nor focus lets all input reach the controls underneath, and focus
    // never lands on the ring itself.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAlwaysOnTop (true);
    setAccessible (false);

    // Told after every change of focus, so a click elsewhere clears the ring.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusRing::ringWhenFocused (juce::Component* newTarget)
{
    target = newTarget;
    repaint();
}

void FocusRing::globalFocusChanged (juce::Component*)
{
    repaint();
}

juce::Component* FocusRing::getRingedComponent() const
{
    auto* parent = getParentComponent();
    auto* c = target.getComponent();

    if (parent == nullptr || c == nullptr || ! c->hasKeyboardFocus (false) || ! c->isShowing() || ! parent->isParentOf (c))
        return nullptr;

    return c;
}

bool FocusRing::isRound() const
{
    auto* slider = dynamic_cast<juce::Slider*> (target.getComponent());
    return slider != nullptr && slider->isRotary();
}

juce::Rectangle<float> FocusRing::getRingArea() const
{
    auto* c = getRingedComponent();

    if (c == nullptr)
        return {};

    // getLocalArea converts from the target's coordinates, so the ring lines up however deep the
    // target sits inside the parent.
    const auto area = getLocalArea (c, c->getLocalBounds().toFloat()).expanded (ringGap);

    if (isRound())
    {
        const auto side = juce::jmin (area.getWidth(), area.getHeight());
        return area.withSizeKeepingCentre (side, side);
    }

    return area;
}

void FocusRing::paint (juce::Graphics& g)
{
    const auto area = getRingArea();

    if (area.isEmpty())
        return;

    juce::Path shape;

    if (isRound())
        shape.addEllipse (area);
    else
        shape.addRoundedRectangle (area, juce::jmin (8.0f, area.getHeight() / 2.0f));

    g.setColour (ringColour.withAlpha (0.3f));
    g.strokePath (shape, juce::PathStrokeType (glowThickness));
    g.setColour (ringColour);
    g.strokePath (shape, juce::PathStrokeType (ringThickness));
}
