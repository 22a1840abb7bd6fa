/*
 * A corner resizer kept above its sibling components and left out of keyboard focus and
 * accessibility, painted as three diagonal strokes that brighten while hovered or dragged.
 */
#include "ResizeGrip.h"

#include "FocusRing.h"

ResizeGrip::ResizeGrip (juce::Component& editor, juce::ComponentBoundsConstrainer& constrainer)
    : juce::ResizableCornerComponent (&editor, &constrainer)
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (false);
    setAccessible (false);
}

void ResizeGrip::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto alpha = isMouseOverOrDragging() ? 0.95f : 0.55f;

    g.setColour (FocusRing::ringColour.withAlpha (alpha));

    // Each stroke ends 2 pixels in from the bottom and right edges.
    for (const auto inset : { 0.25f, 0.5f, 0.75f })
        g.drawLine (w * inset, h - 2.0f, w - 2.0f, h * inset, 1.5f);
}
