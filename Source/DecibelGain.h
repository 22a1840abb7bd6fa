#pragma once

#include <JuceHeader.h>

#include <limits>

/**
    juce::Decibels::decibelsToGain of a level read once per block, worked out
    again only when the level moves. The result is the same function of the
    same float, so nothing changes but the cost: a powf per level and block,
    which shows at small blocks when the level stands still.
*/
class DecibelGain
{
public:
    float operator() (float decibels) noexcept
    {
        // A NaN level never compares equal and is worked out every time, as
        // before.
        if (! (decibels == lastDecibels))
        {
            lastDecibels = decibels;
            gain = juce::Decibels::decibelsToGain (decibels);
        }

        return gain;
    }

private:
    float lastDecibels = std::numeric_limits<float>::quiet_NaN();
    float gain = 1.0f;
};
