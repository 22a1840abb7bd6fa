/*
 * Builds the factory preset list once, on first use, from a constant table of recipes. Each recipe
 * starts from the product's defaults, can lay one hall's values over them, and then writes its own
 * settings by parameter id, each clamped to that parameter's range. factoryPresets returns the
 * cached list in table order, so the first recipe, "Default", is what defaultPreset hands out.
 * findFactoryPreset scans the same list and compares names without regard to letter case. A recipe
 * that names an unknown parameter id makes the build throw std::logic_error.
 */
#include "FactoryPresets.h"

#include "HallValues.h"

#include <cctype>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace mgl::presets
{
namespace
{
// One override in a recipe: a parameter id as parameterIndex looks it up, and a value in that
// parameter's own units, which build clamps to the parameter's range before storing it.
struct Setting
{
    std::string_view id;
    float value;
};

// A preset as it was voiced: a hall, then the settings that differ from it.
// Parameters neither the hall nor the list sets keep the product's defaults.
struct Recipe
{
    // These views point at string literals, which have static storage, so the copies in each
    // FactoryPreset stay valid for the life of the program.
    std::string_view category, name, purpose;
    int hall; // -1: no hall, the product's defaults
    // Applied in list order after the hall, so if an id appeared twice the later value would
    // overwrite the earlier one.
    std::initializer_list<Setting> settings;
};

// Each starts from the hall closest to its use and sets what that use asks
// for: the decay its material wants (checked with `morrowglass ir --preset`;
// the README lists the times measured there), pre-delay, the wet band, focus,
// colour and a mix to start from. Diffusion stays below 100 %, where the
// input diffusers stop diffusing and the tail starts late with a burst.
// clang-format off
const Recipe recipes[] = {
    { "General", "Default", "the plug-in's own starting point: the values of a fresh instance", -1, {} },

    { "Vocals", "Vocal Hall", "a clear hall behind a lead vocal; the pre-delay keeps the words in front and the tail ducks while the singer sings", 13,
      { { "decay", 1.9f }, { "preDelay", 35.0f }, { "eqLoCut", 180.0f }, { "eqHiCut", 9000.0f },
        { "focusStrength", 35.0f }, { "focusRecovery", 250.0f }, { "mix", 22.0f } } },
    { "Vocals", "Ballad Vocal", "a long, soft hall for slow songs, with some air on top", 14,
      { { "decay", 3.0f }, { "preDelay", 60.0f }, { "modDepth", 25.0f }, { "eqLoCut", 150.0f },
        { "colorAir", 20.0f }, { "focusStrength", 25.0f }, { "mix", 28.0f } } },

    { "Drums", "Drum Room", "a short, dense room that glues a kit together", 0,
      { { "roomSize", 25.0f }, { "decay", 0.7f }, { "diffusion", 85.0f }, { "preDelay", 0.0f },
        { "dampingHiFreq", 6000.0f }, { "eqLoCut", 120.0f }, { "eqHiCut", 12000.0f }, { "mix", 18.0f } } },
    { "Drums", "Snare Plate-Like", "bright, dense and even like a plate, for snare, claps and rims", 3,
      { { "roomSize", 20.0f }, { "decay", 1.6f }, { "diffusion", 90.0f }, { "dampingHiMult", 0.9f },
        { "modDepth", 15.0f }, { "eqLoCut", 250.0f }, { "colorAir", 25.0f }, { "mix", 25.0f } } },

    { "Keys & Strings", "Piano Hall", "a natural concert hall for a solo or band piano", 1,
      { { "decay", 2.4f }, { "preDelay", 20.0f }, { "eqLoCut", 80.0f }, { "mix", 25.0f } } },
    { "Keys & Strings", "String Section", "a large, warm hall that blends a section into one body", 2,
      { { "decay", 3.2f }, { "preDelay", 25.0f }, { "modDepth", 35.0f }, { "colorWarmth", 10.0f }, { "mix", 30.0f } } },
    { "Keys & Strings", "Acoustic Guitar", "a small, intimate hall that widens a guitar without washing it out", 12,
      { { "decay", 1.4f }, { "preDelay", 15.0f }, { "eqLoCut", 150.0f }, { "mix", 20.0f } } },

    { "Ambient", "Ambient Wash", "an endless, slowly moving wash for pads, drones and textures", 17,
      { { "roomSize", 100.0f }, { "decay", 12.0f }, { "diffusion", 90.0f }, { "preDelay", 40.0f },
        { "modDepth", 60.0f }, { "modRate", 0.3f }, { "colorAir", 20.0f }, { "mix", 50.0f } } },
    { "Ambient", "Long Dark Hall", "a huge, dark space whose highs die away early", 19,
      { { "decay", 6.0f }, { "dampingHiFreq", 2200.0f }, { "dampingHiMult", 0.5f }, { "eqHiCut", 4500.0f },
        { "colorWarmth", 25.0f }, { "mix", 35.0f } } },
    { "Ambient", "Short Bright Hall", "a short hall that adds sparkle and space without length", 3,
      { { "decay", 1.1f }, { "preDelay", 10.0f }, { "eqHiCut", 16000.0f }, { "colorAir", 35.0f }, { "mix", 22.0f } } },
    { "Ambient", "Cathedral", "a stone cathedral's long, even decay for choirs and organ", 20,
      { { "decay", 7.5f }, { "preDelay", 30.0f }, { "mix", 35.0f } } },

    { "Post-production", "Dialogue Room", "a small furnished room that places dry dialogue in a scene", 12,
      { { "roomSize", 15.0f }, { "decay", 0.45f }, { "diffusion", 70.0f }, { "preDelay", 3.0f }, { "width", 60.0f },
        { "modDepth", 5.0f }, { "eqLoCut", 200.0f }, { "eqHiCut", 7000.0f }, { "mix", 15.0f } } },
    { "Post-production", "Stairwell", "a hard, bright concrete stairwell with a long flutter of early reflections", 6,
      { { "roomSize", 40.0f }, { "decay", 2.2f }, { "diffusion", 35.0f }, { "dampingHiMult", 0.9f },
        { "eqHiCut", 14000.0f }, { "mix", 25.0f } } },
};
// clang-format on

FactoryPreset build (const Recipe& recipe)
{
    // Only a negative hall skips withHall, so "Default" (hall -1, no settings) comes out as
    // exactly defaultValues().
    auto values = recipe.hall >= 0 ? withHall (defaultValues(), recipe.hall) : defaultValues();

    for (const auto& [id, value] : recipe.settings)
    {
        const auto index = parameterIndex (id);
        // A negative index means the id is not a parameter; the exception names the preset, so the
        // bad recipe can be found.
        if (index < 0)
            throw std::logic_error ("factory preset " + std::string (recipe.name) + " sets an unknown parameter");

        // A recipe value outside the parameter's range is stored as the nearest bound. For
        // example, a value above the maximum becomes that maximum.
        values[(std::size_t) index] = clampToRange (parameterTable[(std::size_t) index], value);
    }

    return { recipe.category, recipe.name, recipe.purpose, values };
}

// Strings of different length never match; otherwise the strings are compared byte by byte after
// std::tolower, so "vocal hall" equals "Vocal Hall". The cast to unsigned char keeps bytes above
// 127 from reaching tolower as negative values, which it does not accept.
bool equalIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
            return false;

    return true;
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    // The lambda runs once, on the first call, even when several threads make that call together.
    // If build throws, the exception leaves this call and the next call tries again.
    static const auto presets = []
    {
        std::vector<FactoryPreset> list;
        for (const auto& recipe : recipes)
            list.push_back (build (recipe));
        return list;
    }();

    // The vector is never changed after it is built, so references and pointers into it, such as
    // those findFactoryPreset returns, stay valid.
    return presets;
}

const FactoryPreset* findFactoryPreset (std::string_view name)
{
    // A linear scan in list order; if two names matched the same query, the first one listed would
    // be returned.
    for (const auto& preset : factoryPresets())
        if (equalIgnoringCase (preset.name, name))
            return &preset;

    return nullptr;
}

const FactoryPreset& defaultPreset()
{
    // The list is never empty, because the recipes table starts with "Default".
    return factoryPresets().front();
}
} // namespace mgl::presets
