#pragma once

#include <JuceHeader.h>

#include "ParameterValues.h"

#include <atomic>

// The plug-in's parameters taken as one set, for the edits that change many
// at once: presets, A/B slots, undo and redo. Everything here runs on the
// message thread, never on the audio thread.
class ParameterSet
{
public:
    // `hallLoadingHeld` is the processor's flag that keeps a change of
    // verbAlgo from loading that hall's values over the ones being set.
    ParameterSet (juce::AudioProcessorValueTreeState&, std::atomic<bool>& hallLoadingHeld);

    mgl::ParameterValues current() const;

    // `values` as the parameters hold them once given them: through each
    // parameter's normalised form (the form hosts send), clamped and, for a
    // choice, whole.
    mgl::ParameterValues asHeld (const mgl::ParameterValues& values) const;

    // Sets the parameters in `which` as one host-visible edit, as a user's
    // knob move is: inside change gestures, so that a host records the set as
    // one automation step, and notifying the host of every value, changed or
    // not. verbAlgo comes first and does not load its hall: the values after
    // it are this edit's. The audio path glides to the new values as it does
    // for any other change.
    void apply (const mgl::ParameterValues& values, const mgl::ParameterMask& which);

    juce::RangedAudioParameter& operator[] (std::size_t tableIndex) const { return *parameters[tableIndex]; }

private:
    std::array<juce::RangedAudioParameter*, mgl::parameterTable.size()> parameters {};
    std::array<std::atomic<float>*, mgl::parameterTable.size()> values {};
    std::atomic<bool>& hallLoadingHeld;
};

// A change gesture on each parameter of a mask, open for its lifetime.
class ScopedGestures
{
public:
    ScopedGestures (const ParameterSet&, const mgl::ParameterMask&);
    ~ScopedGestures();

private:
    const ParameterSet& parameters;
    const mgl::ParameterMask which;

    JUCE_DECLARE_NON_COPYABLE (ScopedGestures)
};
