#pragma once

#include <JuceHeader.h>

#include "ParameterSet.h"

#include <functional>
#include <memory>

// The algorithm box: the 24 halls, showing the one verbAlgo names. An
// asterisk after the name marks a hall whose values the parameters do not
// hold, because they were edited since or the hall was never loaded (a fresh
// instance names "Concert Hall L" over the product's defaults). Choosing a
// hall hands it to onHallChosen even when it is the one shown, so choosing
// the marked hall again loads it.
class HallSelector : public juce::ComboBox, private juce::Timer
{
public:
    HallSelector (juce::RangedAudioParameter& verbAlgo, const ParameterSet&);
    ~HallSelector() override;

    std::function<void (int hallIndex)> onHallChosen;

    bool isMarked() const noexcept { return marked; }

    // What picking a hall in the menu does, the shown one included.
    void choose (int hallIndex);

    void showPopup() override;

    // Space opens the list as Enter does (the framework's box opens on Enter
    // only); the arrows step through the halls, and in the open list they
    // move, Enter chooses and Escape closes.
    bool keyPressed (const juce::KeyPress&) override;
    void paintOverChildren (juce::Graphics&) override;

    // Updates the mark; the box also does this on a timer, since a host may
    // move the parameters at any time.
    void refreshMark();

private:
    void timerCallback() override { refreshMark(); }

    const ParameterSet& parameters;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool marked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HallSelector)
};
