/*
 * Turns one hall's row of the preset table into parameter values and applies them.
 * hallParameterValues reads the row, scaling the stored fractions to percent and fixing width at
 * 100. withHall stores the hall number in verbAlgo and writes those values, each clamped to its
 * parameter's range. holdsItsHall checks whether a parameter set still equals what choosing its
 * own hall again would give.
 */
#include "HallValues.h"

#include "HallPresets.h"

namespace mgl
{
std::array<HallParameterValue, 18> hallParameterValues (int index)
{
    // No bounds check here: index must already be a valid hall, as holdsItsHall ensures before
    // calling.
    const auto& v = HallPresets[(std::size_t) index].values;
    using F = PresetField;

    // The table keeps fractions where the parameters show percent, and leaves
    // the width out: every hall is full width.
    return { {
        { "preDelay", v[F::preDelayMs] },
        { "decay", v[F::decaySeconds] },
        { "diffusion", v[F::diffusionFraction] * 100.0f },
        { "roomSize", v[F::roomFraction] * 100.0f },
        { "width", 100.0f },
        { "dampingHiMult", v[F::dampingHiMultiplier] },
        { "dampingLoMult", v[F::dampingLoMultiplier] },
        { "dampingHiFreq", v[F::dampingHiHz] },
        { "dampingLoFreq", v[F::dampingLoHz] },
        { "inHiCut", v[F::inHiCutHz] },
        { "inLoCut", v[F::inLoCutHz] },
        { "eqHiCut", v[F::eqHiCutHz] },
        { "eqLoCut", v[F::eqLoCutHz] },
        { "earlySend", v[F::earlySendLevel] },
        { "earlyLvl", v[F::earlyLevel] },
        { "modRate", v[F::modRateHz] },
        { "modDepth", v[F::modDepthFraction] * 100.0f },
        { "wanderHz", v[F::wanderMs] },
    } };
}

ParameterValues withHall (ParameterValues values, int index)
{
    // The hall selector holds the hall number as a float, so hall 3 is stored as 3.0.
    values[(std::size_t) parameterIndex ("verbAlgo")] = (float) index;

    for (const auto& [id, value] : hallParameterValues (index))
    {
        const auto i = (std::size_t) parameterIndex (id);
        values[i] = clampToRange (parameterTable[i], value);
    }

    return values;
}

bool holdsItsHall (const ParameterValues& values)
{
    const auto hall = (int) values[(std::size_t) parameterIndex ("verbAlgo")];
    // The range test runs first and short-circuits, so withHall only ever sees an index inside the
    // preset table.
    return hall >= 0 && hall < numHalls && sameSound (values, withHall (values, hall));
}
} // namespace mgl
