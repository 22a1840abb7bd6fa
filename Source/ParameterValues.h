#pragma once

#include "Parameters.h"

#include <array>
#include <bitset>
#include <cstddef>

// A whole set of the plug-in's settings: one value per parameter, in the
// parameter table's order and in each parameter's own unit. Presets, the A/B
// slots and the steps of the undo history are such sets. Plain data: the
// command-line tool shares it with the plug-in.
namespace mgl
{
using ParameterValues = std::array<float, parameterTable.size()>;

// Which parameters an edit touches, by table index.
using ParameterMask = std::bitset<parameterTable.size()>;

// The page the editor shows is a parameter so that hosts save it, but it is
// no setting of the sound: presets, A/B slots and undo leave it alone.
constexpr bool isSoundParameter (std::size_t index)
{
    return parameterTable[index].id != "pageNum";
}

// Every sound parameter.
ParameterMask soundParameters();

// The values of a fresh instance.
ParameterValues defaultValues();

// The value a parameter ends up with when it is given `value`: inside its
// range, and whole for a choice or integer. NaN reads as the start of the
// range, as a parameter reads text that is no number.
float clampToRange (const ParameterSpec& spec, float value);

// Whether the sound parameters of two sets agree to within a millionth of
// each one's range. Values that went through a host's normalised form or a
// file's decimal text come back that close, never further.
bool sameSound (const ParameterValues& a, const ParameterValues& b);
} // namespace mgl
