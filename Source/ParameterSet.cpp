/*
 * Binds each parameter-table row to its tree parameter and raw value, then reads, normalises and
 * writes them as a whole set. apply opens ScopedGestures over the masked parameters, writes each
 * in table order, and raises the hall-loading flag only during verbAlgo's write.
 */
#include "ParameterSet.h"

namespace
{
juce::String idOf (std::size_t tableIndex)
{
    // The ID is a string_view with no terminator, so its length is passed explicitly.
    const auto id = mgl::parameterTable[tableIndex].id;
    return juce::String (id.data(), id.size());
}

constexpr std::size_t hallIndex = 0;
static_assert (mgl::parameterTable[hallIndex].id == "verbAlgo", "the hall is set before the values it would load");
} // namespace

ParameterSet::ParameterSet (juce::AudioProcessorValueTreeState& apvts, std::atomic<bool>& hallLoadingHeldFlag)
    : hallLoadingHeld (hallLoadingHeldFlag)
{
    for (std::size_t i = 0; i < mgl::parameterTable.size(); ++i)
    {
        parameters[i] = apvts.getParameter (idOf (i));
        values[i] = apvts.getRawParameterValue (idOf (i));
        jassert (parameters[i] != nullptr && values[i] != nullptr);
    }
}

mgl::ParameterValues ParameterSet::current() const
{
    mgl::ParameterValues set {};
    for (std::size_t i = 0; i < set.size(); ++i)
        set[i] = values[i]->load();
    return set;
}

mgl::ParameterValues ParameterSet::asHeld (const mgl::ParameterValues& wanted) const
{
    auto held = wanted;
    for (std::size_t i = 0; i < held.size(); ++i)
        held[i] = parameters[i]->convertFrom0to1 (parameters[i]->convertTo0to1 (wanted[i]));
    return held;
}

void ParameterSet::apply (const mgl::ParameterValues& wanted, const mgl::ParameterMask& which)
{
    // Gestures open on every masked parameter before the first write and close after the last,
    // when this goes out of scope.
    const ScopedGestures gestures (*this, which);

    for (std::size_t i = 0; i < wanted.size(); ++i)
    {
        if (! which[i])
            continue;

        auto& parameter = *parameters[i];
        // True only while verbAlgo is written, so its change holds back the hall; each later write
        // clears it again.
        hallLoadingHeld = i == hallIndex;
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (wanted[i]));
    }

    // Also cleared when verbAlgo was the only parameter in the mask.
    hallLoadingHeld = false;
}

ScopedGestures::ScopedGestures (const ParameterSet& set, const mgl::ParameterMask& mask) : parameters (set), which (mask)
{
    for (std::size_t i = 0; i < which.size(); ++i)
        if (which[i])
            parameters[i].beginChangeGesture();
}

ScopedGestures::~ScopedGestures()
{
    for (std::size_t i = 0; i < which.size(); ++i)
        if (which[i])
            parameters[i].endChangeGesture();
}
