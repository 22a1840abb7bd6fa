#pragma once

#include "ParameterValues.h"

#include <string_view>
#include <vector>

// The presets built into the plug-in: musical starting points that a user
// cannot damage or delete. Each is a complete set of values, made from one of
// the halls with the settings its use asks for.
namespace mgl::presets
{
struct FactoryPreset
{
    std::string_view category;
    std::string_view name;
    std::string_view purpose; // one line: what it is for
    ParameterValues values;
};

// In the order the editor browses them: by category, then as listed.
const std::vector<FactoryPreset>& factoryPresets();

// The factory preset of that name (any letter case), or nullptr.
const FactoryPreset* findFactoryPreset (std::string_view name);

// The preset a fresh instance holds: the product's defaults, no hall applied.
const FactoryPreset& defaultPreset();
} // namespace mgl::presets
