#pragma once

#include <JuceHeader.h>

#include <functional>

// A slider a user can set precisely, with the mouse and from the keyboard.
// Every change made here is one host gesture (begin, values, end), so hosts
// record it as one automation step:
// - a double-click, or a click with Alt or Ctrl held, returns it to its
//   default (the double-click value, which the parameter attachment sets);
// - with Shift held, a drag or a wheel notch moves it ten times less far;
//   Shift may be pressed or let go in the middle of a drag;
// - with the keyboard focus, the arrow keys step it by a hundredth of its
//   travel (a thousandth with Shift), Page Up and Page Down by a tenth, Home
//   and End take it to its ends, and Enter asks for the typed entry. Every
//   other key is left for the editor and the host (a transport's space bar).
class PreciseSlider : public juce::Slider
{
public:
    PreciseSlider();

    // Steps, as fractions of the slider's travel.
    static constexpr double arrowStep = 0.01;
    static constexpr double fineArrowStep = 0.001;
    static constexpr double pageStep = 0.1;

    // How much less far a drag or a wheel notch moves it with Shift held.
    static constexpr double fineFactor = 0.1;

    // Enter on the focused slider: the owner opens the typed entry.
    std::function<void()> onEntryRequested;

    // The keyboard focus has left the slider.
    std::function<void()> onFocusLost;

    // Whether the last change came from the keyboard while the slider has
    // the focus (the owner shows the value meanwhile, as during a drag).
    bool isBeingSetByKeyboard() const noexcept { return setByKeyboard; }

    void resetToDefault();

    // Moves the slider by a fraction of its travel, clamped to its ends.
    void stepBy (double fractionOfTravel);
    void moveToProportion (double proportion);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

private:
    enum class Press
    {
        none,
        drag,
        reset
    };

    static bool isResetClick (const juce::MouseEvent&);
    bool canMove() const;
    double pixelsForFullTravel() const;
    double dragDistance (juce::Point<float> from, juce::Point<float> to) const;

    // One gesture that sets the value, when it changes it.
    void setAsGesture (double newValue);

    Press press = Press::none;

    // Where the drag stands, as a proportion of the travel that may run past
    // the ends (so the thumb comes back only once the mouse does), and where
    // the mouse was at the last drag event.
    double dragProportion = 0.0;
    juce::Point<float> lastDragPosition;

    bool setByKeyboard = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreciseSlider)
};
