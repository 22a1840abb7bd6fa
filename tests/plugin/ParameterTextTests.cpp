// Parameter values as a host shows them and typed text as a host reads it,
// through the processor's own parameters.
#include "../support/ParameterTextCases.h"
#include "Parameters.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace testsupport;

TEST (ParameterText, ValuesShowWithTheirUnitAndAPrecisionThatSuitsTheRange)
{
    MorrowglassHallAudioProcessor processor;

    for (const auto& c : parametertext::shownValues)
    {
        auto& p = parameter (processor, c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 1024), c.text) << c.id << " at " << c.value;
    }

    // Hosts with narrow displays ask for a shorter text.
    auto& decay = parameter (processor, "decay");
    EXPECT_EQ (decay.getText (decay.convertTo0to1 (2.5f), 4), "2.50");
}

TEST (ParameterText, TypedTextReadsWithOrWithoutTheUnitAndWithShorthand)
{
    MorrowglassHallAudioProcessor processor;

    for (const auto& c : parametertext::typedTexts)
    {
        auto& p = parameter (processor, c.id);
        const auto value = p.convertFrom0to1 (p.getValueForText (c.text));
        EXPECT_NEAR (value, c.value, 1e-4f * std::max (1.0f, std::abs (c.value))) << c.id << " typed \"" << c.text << "\"";
    }
}

// Whatever a host shows, typed back, lands within half the shown step of the
// value it showed: checked at the ends and the default of every float range.
TEST (ParameterText, ShownTextReadsBackToTheValueItShows)
{
    MorrowglassHallAudioProcessor processor;

    for (const auto& spec : mgl::parameterTable)
    {
        if (spec.kind != mgl::ParameterKind::floating)
            continue;

        const juce::String id (spec.id.data(), spec.id.size());
        auto& p = parameter (processor, id);

        for (const auto value : { spec.start, spec.defaultValue, spec.end })
        {
            const auto shown = p.getText (p.convertTo0to1 (value), 1024);
            const auto readBack = p.convertFrom0to1 (p.getValueForText (shown));
            const auto tolerance = parametertext::displayedStep (shown) / 2.0 + 1e-5 * std::abs (value);
            EXPECT_LE (std::abs (readBack - value), tolerance) << id << " at " << value << " shows \"" << shown << "\"";
        }
    }
}
