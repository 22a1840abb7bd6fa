#include "PreciseSlider.h"

#include <utility>

PreciseSlider::PreciseSlider()
{
    // Focus by Tab, and by a click, so the arrow keys work on the control a
    // user just touched.
    setWantsKeyboardFocus (true);
}

//==============================================================================
bool PreciseSlider::isResetClick (const juce::MouseEvent& e)
{
    return e.mods.isLeftButtonDown() && (e.mods.isAltDown() || e.mods.isCtrlDown() || e.mods.isCommandDown());
}

bool PreciseSlider::canMove() const
{
    return isEnabled() && getMaximum() > getMinimum();
}

double PreciseSlider::pixelsForFullTravel() const
{
    // A level slider's thumb follows the mouse along its track; a knob takes
    // its drag sensitivity (the framework's 250 px unless set otherwise).
    if (! isRotary())
        return juce::jmax (1.0, (double) (getPositionOfValue (getMaximum()) - getPositionOfValue (getMinimum())));

    return (double) juce::jmax (1, getMouseDragSensitivity());
}

double PreciseSlider::dragDistance (juce::Point<float> from, juce::Point<float> to) const
{
    const auto right = (double) (to.x - from.x);
    const auto up = (double) (from.y - to.y);

    switch (getSliderStyle())
    {
        case RotaryHorizontalDrag:
        case LinearHorizontal:
        case LinearBar:
            return right;
        case RotaryHorizontalVerticalDrag:
            return right + up;
        default:
            return up;
    }
}

void PreciseSlider::setAsGesture (double newValue)
{
    newValue = snapValue (juce::jlimit (getMinimum(), getMaximum(), newValue), notDragging);

    if (newValue == getValue())
        return;

    const ScopedDragNotification gesture (*this);
    setValue (newValue, juce::sendNotificationSync);
}

void PreciseSlider::resetToDefault()
{
    if (isEnabled() && isDoubleClickReturnEnabled())
        setAsGesture (getDoubleClickReturnValue());
}

void PreciseSlider::stepBy (double fractionOfTravel)
{
    moveToProportion (valueToProportionOfLength (getValue()) + fractionOfTravel);
}

void PreciseSlider::moveToProportion (double proportion)
{
    if (canMove())
        setAsGesture (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)));
}

//==============================================================================
void PreciseSlider::mouseDown (const juce::MouseEvent& e)
{
    press = Press::none;

    if (isResetClick (e) && isEnabled())
    {
        press = Press::reset;
        resetToDefault();
        return;
    }

    // The framework starts the gesture and shows the value bubble. A level
    // slider's thumb jumps to the click, except for a fine drag, which starts
    // from where the value is.
    const bool fineStart = e.mods.isShiftDown() && ! isRotary();
    const bool snapped = getSliderSnapsToMousePosition();

    if (fineStart)
        setSliderSnapsToMousePosition (false);

    juce::Slider::mouseDown (e);

    if (fineStart)
        setSliderSnapsToMousePosition (snapped);

    if (canMove() && ! e.mods.isPopupMenu())
    {
        press = Press::drag;
        dragProportion = valueToProportionOfLength (getValue());
        lastDragPosition = e.position;
    }
}

void PreciseSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (press != Press::drag || ! canMove())
        return;

    // Each movement counts at the rate of the moment, so Shift can come and
    // go without the value jumping.
    const auto rate = e.mods.isShiftDown() ? fineFactor : 1.0;
    dragProportion += rate * dragDistance (lastDragPosition, e.position) / pixelsForFullTravel();
    lastDragPosition = e.position;

    setValue (snapValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, dragProportion)), absoluteDrag),
              juce::sendNotificationSync);
}

void PreciseSlider::mouseUp (const juce::MouseEvent& e)
{
    const auto ended = std::exchange (press, Press::none);

    if (ended != Press::reset)
        juce::Slider::mouseUp (e);
}

void PreciseSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    resetToDefault();
}

void PreciseSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isShiftDown())
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }

    auto fine = wheel;
    fine.deltaX *= (float) fineFactor;
    fine.deltaY *= (float) fineFactor;
    juce::Slider::mouseWheelMove (e, fine);
}

//==============================================================================
bool PreciseSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Chords with Ctrl or Alt belong to the editor (page switch, undo) or the host.
    if (mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();
    const auto arrow = mods.isShiftDown() ? fineArrowStep : arrowStep;

    const auto step = [this] (double fraction)
    {
        setByKeyboard = true;
        stepBy (fraction);
        return true;
    };

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return step (arrow);
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return step (-arrow);
    if (code == juce::KeyPress::pageUpKey)
        return step (pageStep);
    if (code == juce::KeyPress::pageDownKey)
        return step (-pageStep);
    if (code == juce::KeyPress::homeKey)
        return step (-1.0);
    if (code == juce::KeyPress::endKey)
        return step (1.0);

    if (code == juce::KeyPress::returnKey && ! mods.isShiftDown() && onEntryRequested != nullptr)
    {
        onEntryRequested();
        return true;
    }

    return false;
}

void PreciseSlider::focusLost (FocusChangeType)
{
    setByKeyboard = false;

    if (onFocusLost != nullptr)
        onFocusLost();
}
