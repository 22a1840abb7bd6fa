#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The plug-in's control surface: one row per parameter, in the order the host
// sees them. The processor builds its parameter layout from this table and the
// command-line host maps the host's parameter indices back to our string IDs
// through it, so the two cannot drift apart.
namespace mgl
{
enum class ParameterKind
{
    choice,
    floating,
    integer
};

// The unit a float parameter's value is shown in. Frequencies of 1 kHz and up
// read in kHz; parameters that nothing reads carry no unit.
enum class ValueUnit
{
    none,
    percent,
    milliseconds,
    seconds,
    hertz,
    decibels,
    factor
};

struct ParameterSpec
{
    std::string_view id;
    std::string_view name;
    ParameterKind kind;
    float start;
    float end;
    float defaultValue;
    ValueUnit unit;
    int decimals;       // digits after the point in the shown value (Hz below 1 kHz)
    bool automatable;   // internal parameters stay out of hosts' automation lists
};

inline constexpr std::array<ParameterSpec, 38> parameterTable { {
    { "verbAlgo", "Algorithm", ParameterKind::choice, 0.0f, 23.0f, 2.0f, ValueUnit::none, 0, true },
    { "focusStrength", "Focus Strength", ParameterKind::floating, 0.0f, 100.0f, 0.0f, ValueUnit::percent, 0, true },
    { "focusRecovery", "Focus Recovery", ParameterKind::floating, 10.0f, 1200.0f, 150.0f, ValueUnit::milliseconds, 0, true },
    { "preDelay", "Pre-Delay", ParameterKind::floating, 0.0f, 250.0f, 0.0f, ValueUnit::milliseconds, 0, true },
    { "decay", "Decay", ParameterKind::floating, 0.1f, 20.0f, 2.5f, ValueUnit::seconds, 2, true },
    { "diffusion", "Diffusion", ParameterKind::floating, 0.0f, 100.0f, 50.0f, ValueUnit::percent, 0, true },
    { "colorAir", "Air", ParameterKind::floating, 0.0f, 100.0f, 0.0f, ValueUnit::percent, 0, true },
    { "colorWarmth", "Warmth", ParameterKind::floating, 0.0f, 100.0f, 0.0f, ValueUnit::percent, 0, true },
    { "roomSize", "Space Size", ParameterKind::floating, 0.0f, 100.0f, 60.0f, ValueUnit::percent, 0, true },
    { "width", "Space Width", ParameterKind::floating, 0.0f, 100.0f, 100.0f, ValueUnit::percent, 0, true },
    { "dampingHiFreq", "Damp Hi Freq", ParameterKind::floating, 1000.0f, 20000.0f, 8000.0f, ValueUnit::hertz, 0, true },
    { "dampingHiMult", "Damp Hi Mult", ParameterKind::floating, 0.2f, 1.0f, 0.5f, ValueUnit::factor, 2, true },
    { "dampingLoFreq", "Damp Lo Freq", ParameterKind::floating, 20.0f, 1000.0f, 200.0f, ValueUnit::hertz, 0, true },
    { "dampingLoMult", "Damp Lo Mult", ParameterKind::floating, 0.2f, 1.0f, 0.5f, ValueUnit::factor, 2, true },
    { "modRate", "Mod Rate", ParameterKind::floating, 0.02f, 10.0f, 0.5f, ValueUnit::hertz, 2, true },
    { "modDepth", "Mod Depth", ParameterKind::floating, 0.0f, 100.0f, 25.0f, ValueUnit::percent, 0, true },
    { "eqHiCut", "EQ Hi-Cut", ParameterKind::floating, 1000.0f, 20000.0f, 12000.0f, ValueUnit::hertz, 0, true },
    { "eqLoCut", "EQ Lo-Cut", ParameterKind::floating, 20.0f, 1000.0f, 100.0f, ValueUnit::hertz, 0, true },
    { "inputGain", "Input Gain", ParameterKind::floating, -24.0f, 24.0f, 0.0f, ValueUnit::decibels, 1, true },
    { "mix", "Mix", ParameterKind::floating, 0.0f, 100.0f, 100.0f, ValueUnit::percent, 0, true },
    { "outputGain", "Output Gain", ParameterKind::floating, -24.0f, 24.0f, 0.0f, ValueUnit::decibels, 1, true },
    // Internal parameters keep placeholder names and are not automatable:
    // saved states and the halls still set them, but hosts do not offer them
    // for automation.
    { "inHiCut", "_i_0001", ParameterKind::floating, 1000.0f, 20000.0f, 20000.0f, ValueUnit::hertz, 0, false },
    { "inLoCut", "_i_0002", ParameterKind::floating, 20.0f, 1000.0f, 20.0f, ValueUnit::hertz, 0, false },
    { "wanderHz", "_i_0003", ParameterKind::floating, 0.0f, 5.0f, 0.15f, ValueUnit::milliseconds, 2, false },
    { "earlySend", "_i_0004", ParameterKind::floating, 0.0f, 2.0f, 1.0f, ValueUnit::factor, 2, false },
    { "earlyLvl", "_i_0005", ParameterKind::floating, 0.0f, 2.0f, 1.0f, ValueUnit::factor, 2, false },
    { "lateLvl", "_i_0006", ParameterKind::floating, 0.0f, 2.0f, 1.0f, ValueUnit::none, 2, false },
    { "lrDelay", "_i_0007", ParameterKind::floating, 0.0f, 10.0f, 0.0f, ValueUnit::none, 2, false },
    { "crossApFc", "_i_0008", ParameterKind::floating, 20.0f, 800.0f, 200.0f, ValueUnit::none, 0, false },
    { "crossApBW", "_i_0009", ParameterKind::floating, 0.1f, 8.0f, 4.0f, ValueUnit::none, 2, false },
    { "bassBoost", "_i_0010", ParameterKind::floating, 0.0f, 12.0f, 0.0f, ValueUnit::none, 1, false },
    { "bassBW", "_i_0011", ParameterKind::floating, 0.1f, 2.0f, 0.7f, ValueUnit::none, 2, false },
    { "decayBand0", "_i_0012", ParameterKind::floating, 0.0f, 1.0f, 1.0f, ValueUnit::none, 2, false },
    { "decayBand1", "_i_0013", ParameterKind::floating, 0.0f, 1.0f, 1.0f, ValueUnit::none, 2, false },
    { "decayBand2", "_i_0014", ParameterKind::floating, 0.0f, 1.0f, 1.0f, ValueUnit::none, 2, false },
    { "decayBand3", "_i_0015", ParameterKind::floating, 0.0f, 1.0f, 1.0f, ValueUnit::none, 2, false },
    { "algorithm", "_i_0016", ParameterKind::integer, 0.0f, 2.0f, 0.0f, ValueUnit::none, 0, false },
    { "pageNum", "_i_0017", ParameterKind::integer, 0.0f, 1.0f, 0.0f, ValueUnit::none, 0, false },
} };

// The names the host and the editor show for the values of verbAlgo.
inline constexpr std::array<std::string_view, 24> hallNames { {
    "Concert Hall S", "Concert Hall M", "Concert Hall L",
    "Bright Hall S",  "Bright Hall M",  "Bright Hall L",
    "Dirty Hall S",   "Dirty Hall M",   "Dirty Hall L",
    "Chaotic Hall S", "Chaotic Hall M", "Chaotic Hall L",
    "Vocal Hall S",   "Vocal Hall M",   "Vocal Hall L",
    "Synth Hall S",   "Synth Hall M",   "Synth Hall L",
    "Cathedral S",    "Cathedral M",    "Cathedral L",
    "Palace S",       "Palace M",       "Palace L",
} };

// Position of a parameter in the table, or -1 for an unknown ID.
constexpr int parameterIndex (std::string_view id)
{
    for (std::size_t i = 0; i < parameterTable.size(); ++i)
        if (parameterTable[i].id == id)
            return static_cast<int> (i);

    return -1;
}
} // namespace mgl
