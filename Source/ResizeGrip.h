#pragma once

#include <JuceHeader.h>

// The handle in the window's bottom-right corner that resizes the editor: the
// framework's corner resizer (which keeps to the editor's constrainer, so the
// window stays at 2:1 within its limits), drawn as three diagonal strokes in
// the editor's lavender, brighter under the mouse.
class ResizeGrip : public juce::ResizableCornerComponent
{
public:
    ResizeGrip (juce::Component& editor, juce::ComponentBoundsConstrainer& constrainer);

    // Logical pixels on each side, whatever the window's scale.
    static constexpr int size = 16;

    void paint (juce::Graphics&) override;
};
