#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The factory hall voicings. Choosing a value of verbAlgo writes one record
// into the ordinary parameters; the table itself is constant data.
namespace mgl
{
struct HallPreset
{
    std::string_view name;
    std::int32_t erPattern; // early-reflection pattern the voicing was designed with (not read)
    std::int32_t spareInt;  // -1 in every record, not read
    std::array<float, 30> values;
};

// Meaning of the fields of HallPreset::values that a preset choice applies.
enum PresetField : std::size_t
{
    roomFraction = 0,
    decaySeconds = 2,
    diffusionFraction = 3,
    preDelayMs = 4,
    modDepthFraction = 5,
    modRateHz = 6,
    dampingHiMultiplier = 7,
    dampingLoMultiplier = 8,
    dampingLoHz = 9,
    dampingHiHz = 10,
    inHiCutHz = 11,
    inLoCutHz = 12,
    eqHiCutHz = 13,
    eqLoCutHz = 14,
    earlySendLevel = 15,
    earlyLevel = 16,
    wanderMs = 20,
};

extern const std::array<HallPreset, 24> HallPresets;
} // namespace mgl
