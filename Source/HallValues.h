#pragma once

#include "ParameterValues.h"

#include <array>
#include <string_view>

// What choosing a hall does to the parameters, as data: the presets build on
// a hall's values, and the editor marks a hall whose values the parameters no
// longer hold.
namespace mgl
{
struct HallParameterValue
{
    std::string_view id;
    float value; // in the parameter's unit, before the parameter clamps it
};

constexpr int numHalls = (int) hallNames.size();

// The eighteen values that choosing hall `index` (0 to 23) writes, in the
// order the processor writes them.
std::array<HallParameterValue, 18> hallParameterValues (int index);

// `values` with hall `index` chosen: verbAlgo set to it and its eighteen
// values written, clamped as the parameters clamp them.
ParameterValues withHall (ParameterValues values, int index);

// Whether `values` hold exactly what choosing their own hall (verbAlgo)
// would write.
bool holdsItsHall (const ParameterValues& values);
} // namespace mgl
