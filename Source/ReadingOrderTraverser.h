#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

// Keyboard focus order for a panel of controls: the order a page is read in,
// row by row from the top, left to right within a row, whatever the nesting
// of the components. Controls whose tops lie within a few pixels of the first
// control of a row belong to that row, so a big knob set a little lower than
// its neighbours is still read between them. Only controls that are shown,
// enabled and want the keyboard focus take part. Tab at the end starts over
// at the beginning (and Shift-Tab the other way), so the focus stays in the
// panel; from the panel itself Tab goes to its first control.
class ReadingOrderTraverser : public juce::ComponentTraverser
{
public:
    // onStep hears of every control a Tab or Shift-Tab moves the focus to.
    explicit ReadingOrderTraverser (juce::Component& panel, std::function<void (juce::Component*)> onStep = {});

    // How far below a row's first top another control may start and still
    // belong to the row, in the panel's pixels.
    static constexpr int rowTolerance = 12;

    juce::Component* getDefaultComponent (juce::Component* parent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

    // The panel's focusable controls in reading order.
    std::vector<juce::Component*> inReadingOrder() const;

private:
    juce::Component* step (juce::Component* current, bool forwards) const;

    juce::Component& panel;
    std::function<void (juce::Component*)> onStep;
};
