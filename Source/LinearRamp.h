#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

/**
    A linearly gliding float value, used by the cut filters, the air shelf and
    the warmth drive.

    It steps exactly like juce::SmoothedValue<float, Linear> (same members, same
    float arithmetic for the step and for every next value), with one difference:
    a new target that equals the present one within float tolerance is ignored,
    so a parameter that is re-sent with a value differing only in its last bit
    does not restart a glide that is already running or start a pointless one.

    Not thread-safe: owners hand targets over to the audio thread themselves.
*/
class LinearRamp
{
public:
    LinearRamp() noexcept = default;

    /** Sets the ramp length in steps; the value stops where its target is. */
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTarget (target);
    }

    /** Jumps to a value at once, ending any glide. */
    void setCurrentAndTarget (float newValue) noexcept
    {
        target = currentValue = newValue;
        countdown = 0;
    }

    /** Starts a glide towards newTarget, unless it already is the target. */
    void setTarget (float newTarget) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTarget (newTarget);
            return;
        }

        target = newTarget;
        countdown = stepsToTarget;
        step = (target - currentValue) / (float) countdown;
    }

    /** Advances one step and returns the new value (the target once arrived). */
    float getNextValue() noexcept
    {
        if (! isSmoothing())
            return target;

        --countdown;

        if (isSmoothing())
            currentValue += step;
        else
            currentValue = target;

        return currentValue;
    }

    bool isSmoothing() const noexcept       { return countdown > 0; }
    float getTarget() const noexcept        { return target; }
    float getCurrentValue() const noexcept  { return currentValue; }
    int getStepsToTarget() const noexcept   { return stepsToTarget; }
    int getCountdown() const noexcept       { return countdown; }

    /** Float equality with tolerance: an absolute floor at the smallest normal
        float, otherwise one epsilon relative to the larger magnitude. Infinities
        and NaN only match an identical value (so NaN never matches). */
    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto diff = std::abs (a - b);

        return diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

private:
    // Same order as the framework's smoother: current, target, countdown, step, length.
    float currentValue = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int stepsToTarget = 0;
};
