/*
 * Builds the constant table of 24 hall records from a compact list of voicings. Each Voicing row
 * holds only the columns that vary. makePreset spreads those columns into the 30-slot values
 * array, fills the shared slots with fixed numbers and sets spareInt to -1. buildTable copies the
 * voicings in order, so record i comes from row i. The rows come in groups of three sizes, S, M
 * and L, for each of eight hall families.
 */
#include "HallPresets.h"

namespace mgl
{
namespace
{
// The columns that differ between voicings; the fields every record shares
// (1, 17, 18, 19, 22, 23 and 25) are filled in by makePreset.
struct Voicing
{
    std::string_view name;
    // Copied unchanged into HallPreset::erPattern.
    std::int32_t erPattern;
    // These land in values slots 0 and 2 to 10 (slot 1 is fixed at 1.0): room, decay in seconds,
    // diffusion, pre-delay in ms, modulation depth and rate, the high and low damping multipliers,
    // and the low and high damping frequencies in Hz.
    float room, decay, diffusion, preDelay, modDepth, modRate, hiMult, loMult, loFreq, hiFreq;
    // These fill slots 11 to 16 (input cuts, EQ cuts, early send, early level), then slot 20
    // (wander), slot 21 and slot 24; the fixed slots in between come from makePreset.
    float inHiCut, inLoCut, eqHiCut, eqLoCut, earlySend, earlyLevel, wander, spare21, field24;
    // The last four slots, 26 to 29.
    float band0, band1, band2, band3;
};

// Fields are placed by position, so this argument order decides which PresetField slot each column
// reaches; moving one argument shifts every later slot. For example, "Concert Hall S" gives
// values[0] = 0.6, values[1] = 1.0, values[2] = 1.8 s, values[4] = 5 ms and values[20] = 0.15.
constexpr HallPreset makePreset (const Voicing& v)
{
    return { v.name, v.erPattern, -1,
             { v.room, 1.0f, v.decay, v.diffusion, v.preDelay, v.modDepth, v.modRate, v.hiMult, v.loMult, v.loFreq,
               v.hiFreq, v.inHiCut, v.inLoCut, v.eqHiCut, v.eqLoCut, v.earlySend, v.earlyLevel, 1.0f, 0.0f, 1.0f,
               v.wander, v.spare21, 200.0f, 4.0f, v.field24, 0.7f, v.band0, v.band1, v.band2, v.band3 } };
}

// clang-format off
constexpr Voicing voicings[] = {
    //  name               er  room  decay diff  pre  depth rate  hiM   loM   loHz hiHz   inHi   inLo eqHi   eqLo send ER   wander sp21 f24 bands
    { "Concert Hall S",    0, 0.6f,  1.8f, 0.75f, 5, 0.3f,  0.55f, 1.0f, 0.9f,  160, 3000,  5000, 20,  18000, 40, 1.0f, 1.0f, 0.15f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Concert Hall M",    0, 0.75f, 2.6f, 0.75f, 5, 0.3f,  0.55f, 1.0f, 0.9f,  160, 3000,  5000, 20,  18000, 40, 1.0f, 1.0f, 0.15f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Concert Hall L",    0, 0.9f,  4.0f, 0.75f, 5, 0.3f,  0.55f, 1.0f, 0.85f, 160, 3000,  5000, 20,  18000, 40, 1.0f, 1.0f, 0.15f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Bright Hall S",    11, 0.55f, 1.6f, 0.82f, 8, 0.4f,  0.7f,  1.1f, 0.95f, 300, 8000, 16000, 120, 14000, 120, 1.0f, 1.0f, 0.2f, 0.3f, 0, 0.7f, 0.72f, 0.74f, 0.76f },
    { "Bright Hall M",    11, 0.7f,  2.2f, 0.82f, 8, 0.4f,  0.7f,  1.1f, 0.95f, 280, 8000, 16000, 120, 14000, 120, 1.0f, 1.0f, 0.2f, 0.3f, 0, 0.7f, 0.72f, 0.74f, 0.76f },
    { "Bright Hall L",    11, 0.82f, 2.9f, 0.82f, 8, 0.4f,  0.7f,  1.1f, 0.95f, 260, 8000, 16000, 120, 14000, 120, 1.0f, 1.0f, 0.2f, 0.3f, 0, 0.7f, 0.72f, 0.74f, 0.76f },
    { "Dirty Hall S",     14, 0.55f, 2.0f, 0.6f, 12, 0.25f, 0.65f, 0.8f, 1.15f, 180, 3000,  8000, 150, 6500, 150, 1.0f, 0.9f, 0.12f, 0.0f, 2, 0.65f, 0.7f, 0.75f, 0.85f },
    { "Dirty Hall M",     14, 0.7f,  2.6f, 0.6f, 12, 0.25f, 0.65f, 0.8f, 1.15f, 160, 2800,  8000, 150, 6500, 150, 1.0f, 0.9f, 0.12f, 0.0f, 2, 0.65f, 0.7f, 0.75f, 0.85f },
    { "Dirty Hall L",     14, 0.85f, 3.4f, 0.6f, 12, 0.25f, 0.65f, 0.8f, 1.15f, 140, 2500,  8000, 150, 6500, 150, 1.0f, 0.9f, 0.12f, 0.0f, 2, 0.65f, 0.7f, 0.75f, 0.85f },
    { "Chaotic Hall S",   16, 0.6f,  2.3f, 0.92f, 30, 0.6f, 1.0f,  1.2f, 0.85f, 220, 6000, 20000, 20,  18000, 40, 0.8f, 1.0f, 0.4f, 0.0f, 0, 0.7f, 0.8f, 0.9f, 1.0f },
    { "Chaotic Hall M",   16, 0.75f, 3.1f, 0.92f, 30, 0.6f, 1.0f,  1.2f, 0.85f, 220, 6000, 20000, 20,  18000, 40, 0.8f, 1.0f, 0.4f, 0.0f, 0, 0.7f, 0.8f, 0.9f, 1.0f },
    { "Chaotic Hall L",   16, 0.9f,  3.9f, 0.92f, 30, 0.6f, 1.0f,  1.2f, 0.85f, 220, 6000, 20000, 20,  18000, 40, 0.8f, 1.0f, 0.4f, 0.0f, 0, 0.7f, 0.8f, 0.9f, 1.0f },
    { "Vocal Hall S",      1, 0.4f,  1.3f, 0.72f, 20, 0.18f, 0.35f, 1.0f, 0.8f, 250, 6500, 12000, 20,  12000, 40, 0.9f, 1.0f, 0.08f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Vocal Hall M",      1, 0.55f, 1.7f, 0.72f, 20, 0.18f, 0.35f, 1.0f, 0.8f, 250, 6500, 12000, 20,  12000, 40, 0.9f, 1.0f, 0.08f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Vocal Hall L",      1, 0.7f,  2.2f, 0.72f, 20, 0.18f, 0.35f, 1.0f, 0.8f, 250, 6500, 12000, 20,  12000, 40, 0.9f, 1.0f, 0.08f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Synth Hall S",     21, 0.48f, 1.9f, 1.0f, 15, 0.85f, 0.5f,  1.05f, 0.95f, 250, 7000, 14000, 20, 15000, 40, 0.6f, 1.0f, 0.25f, 0.3f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Synth Hall M",     21, 0.63f, 2.5f, 1.0f, 15, 0.85f, 0.5f,  1.05f, 0.95f, 250, 7000, 14000, 20, 15000, 40, 0.6f, 1.0f, 0.25f, 0.3f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Synth Hall L",     21, 0.78f, 3.2f, 1.0f, 15, 0.85f, 0.5f,  1.05f, 0.95f, 250, 7000, 14000, 20, 15000, 40, 0.6f, 1.0f, 0.25f, 0.3f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Cathedral S",      17, 0.78f, 3.8f, 0.95f, 12, 0.32f, 0.5f, 1.1f, 0.9f,  120, 3000,  8000, 20,  8000, 40, 1.0f, 0.8f, 0.12f, 0.0f, 0, 0.8f, 0.85f, 0.9f, 0.95f },
    { "Cathedral M",      17, 0.88f, 5.2f, 0.95f, 12, 0.32f, 0.5f, 1.1f, 0.9f,  120, 3000,  8000, 20,  8000, 40, 1.0f, 0.8f, 0.12f, 0.0f, 0, 0.8f, 0.85f, 0.9f, 0.95f },
    { "Cathedral L",      17, 1.0f,  6.8f, 0.95f, 12, 0.32f, 0.5f, 1.1f, 0.9f,  120, 3000,  8000, 20,  8000, 40, 1.0f, 0.8f, 0.12f, 0.0f, 0, 0.8f, 0.85f, 0.9f, 0.95f },
    { "Palace Hall S",    19, 0.7f,  2.5f, 0.87f, 10, 0.3f, 0.5f,  1.05f, 0.88f, 200, 4500, 20000, 20, 18000, 40, 1.0f, 0.9f, 0.1f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Palace Hall M",    19, 0.82f, 3.4f, 0.87f, 10, 0.3f, 0.5f,  1.05f, 0.88f, 200, 4500, 20000, 20, 18000, 40, 1.0f, 0.9f, 0.1f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
    { "Palace Hall L",    19, 0.92f, 4.4f, 0.87f, 10, 0.3f, 0.5f,  1.05f, 0.88f, 200, 4500, 20000, 20, 18000, 40, 1.0f, 0.9f, 0.1f, 0.0f, 0, 0.65f, 0.7f, 0.75f, 0.75f },
};
// clang-format on

constexpr std::array<HallPreset, 24> buildTable()
{
    // Value-initialised, so the whole table starts at zero; the loop then overwrites all 24
    // records.
    std::array<HallPreset, 24> table {};
    // The loop runs to the table's size and indexes voicings with it, so voicings must hold 24
    // rows. Eight families of three sizes give exactly that.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = makePreset (voicings[i]);
    return table;
}
} // namespace

// Defined here to match the extern declaration in the header. Each record's name is a view of a
// string literal, so it stays valid for the whole program.
const std::array<HallPreset, 24> HallPresets = buildTable();
} // namespace mgl
