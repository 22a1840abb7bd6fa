/*
 * Builds whole-set values and masks from the parameter table, and clamps or compares values using
 * each row's range and kind.
 */
#include "ParameterValues.h"

#include <algorithm>
#include <cmath>

namespace mgl
{
ParameterMask soundParameters()
{
    ParameterMask mask;
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        mask[i] = isSoundParameter (i);
    return mask;
}

ParameterValues defaultValues()
{
    ParameterValues values {};
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        values[i] = parameterTable[i].defaultValue;
    return values;
}

float clampToRange (const ParameterSpec& spec, float value)
{
    if (std::isnan (value))
        return spec.start;

    const auto clamped = std::clamp (value, spec.start, spec.end);
    // Choice and integer parameters round to whole values after clamping.
    return spec.kind == ParameterKind::floating ? clamped : std::round (clamped);
}

bool sameSound (const ParameterValues& a, const ParameterValues& b)
{
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& spec = parameterTable[i];
        // Written as not-within, so a NaN on either side counts as different; a 0 to 100 range,
        // for example, tolerates 0.0001.
        if (isSoundParameter (i) && ! (std::abs (a[i] - b[i]) <= 1.0e-6f * (spec.end - spec.start)))
            return false;
    }

    return true;
}
} // namespace mgl
