#include "hallverb/earlyref_patterns.h"

#include <cstddef>

#include "hallverb/earlyref.h"

namespace hallverb {

// ------------------------------------------------------------ tap tables

// Preset 0: the hall pattern the plug-in plays. Eighteen taps per side within
// the first 82 ms; the right side is offset slightly for a wide image.
const float earlyref_f::preset0_delayL[18] = {
    0.0043f, 0.0215f, 0.0225f, 0.0268f, 0.027f,  0.0298f, 0.0458f, 0.0485f, 0.0572f,
    0.0587f, 0.0595f, 0.0612f, 0.0707f, 0.0708f, 0.0726f, 0.0741f, 0.0753f, 0.0797f,
};
const float earlyref_f::preset0_gainL[18] = {
    0.841f, 0.504f, 0.491f, 0.379f, 0.38f, 0.346f, 0.289f, 0.272f, 0.192f,
    0.193f, 0.217f, 0.181f, 0.18f,  0.181f, 0.176f, 0.142f, 0.167f, 0.134f,
};
const float earlyref_f::preset0_delayR[18] = {
    0.0053f, 0.0225f, 0.0235f, 0.0278f, 0.029f,  0.0288f, 0.0468f, 0.0475f, 0.0582f,
    0.0577f, 0.0575f, 0.0622f, 0.0697f, 0.0718f, 0.0736f, 0.0751f, 0.0763f, 0.0817f,
};
const float earlyref_f::preset0_gainR[18] = {
    0.842f, 0.506f, 0.489f, 0.382f, 0.3f,   0.346f, 0.29f,  0.271f, 0.193f,
    0.192f, 0.217f, 0.195f, 0.192f, 0.166f, 0.186f, 0.131f, 0.168f, 0.133f,
};

// Preset 2: four strong taps with alternating polarity, the shortest pattern.
const float earlyref_f::preset2_delayL[4] = {0.009f, 0.0118f, 0.0205f, 0.0213f};
const float earlyref_f::preset2_gainL[4] = {1.35f, -1.15f, 1.15f, -1.14f};
const float earlyref_f::preset2_delayR[4] = {0.0098f, 0.0145f, 0.0203f, 0.023f};
const float earlyref_f::preset2_gainR[4] = {1.36f, -1.16f, -1.0f, 1.14f};

// ------------------------------------------------------------- registry

namespace {

struct pattern_entry {
    long number;
    long designedTapsL;
    long designedTapsR;
    // All null while the pattern's data is not in the product yet.
    const float* delayL;
    const float* gainL;
    const float* delayR;
    const float* gainR;
};

using ER = earlyref_f;

// The one place a pattern is registered. Adding one: define its four tables
// as earlyref_f members and point its entry at them; the static_asserts below
// keep the designed counts and the table lengths in step.
constexpr pattern_entry kPatterns[] = {
    {0, 18, 18, ER::preset0_delayL, ER::preset0_gainL, ER::preset0_delayR, ER::preset0_gainR},
    {1, 6, 6, nullptr, nullptr, nullptr, nullptr},
    {2, 4, 4, ER::preset2_delayL, ER::preset2_gainL, ER::preset2_delayR, ER::preset2_gainR},
    {11, 11, 11, nullptr, nullptr, nullptr, nullptr},
    {12, 12, 12, nullptr, nullptr, nullptr, nullptr},
    {13, 10, 12, nullptr, nullptr, nullptr, nullptr},
    {14, 11, 13, nullptr, nullptr, nullptr, nullptr},
    {15, 11, 10, nullptr, nullptr, nullptr, nullptr},
    {16, 12, 11, nullptr, nullptr, nullptr, nullptr},
    {17, 11, 11, nullptr, nullptr, nullptr, nullptr},
    {18, 11, 13, nullptr, nullptr, nullptr, nullptr},
    {19, 10, 11, nullptr, nullptr, nullptr, nullptr},
    {20, 12, 11, nullptr, nullptr, nullptr, nullptr},
    {21, 11, 11, nullptr, nullptr, nullptr, nullptr},
    {22, 10, 10, nullptr, nullptr, nullptr, nullptr},
};

// A registered table must be exactly as long as its designed tap count.
template <std::size_t NL, std::size_t NR>
constexpr bool tablesFit(const pattern_entry& entry, const float (&)[NL], const float (&)[NL], const float (&)[NR],
                         const float (&)[NR])
{
    return static_cast<long>(NL) == entry.designedTapsL && static_cast<long>(NR) == entry.designedTapsR;
}

static_assert(kPatterns[0].number == 0 &&
                  tablesFit(kPatterns[0], ER::preset0_delayL, ER::preset0_gainL, ER::preset0_delayR, ER::preset0_gainR),
              "preset 0 tables must match its tap counts");
static_assert(kPatterns[2].number == 2 &&
                  tablesFit(kPatterns[2], ER::preset2_delayL, ER::preset2_gainL, ER::preset2_delayR, ER::preset2_gainR),
              "preset 2 tables must match its tap counts");

const pattern_entry* findEntry(long presetNo)
{
    for (const pattern_entry& entry : kPatterns) {
        if (entry.number == presetNo)
            return &entry;
    }
    return nullptr;
}

bool hasTables(const pattern_entry& entry)
{
    return entry.delayL != nullptr;
}

tap_pattern tablesOf(const pattern_entry& entry, long number)
{
    return {number, entry.delayL, entry.gainL, entry.delayR, entry.gainR, entry.designedTapsL, entry.designedTapsR};
}

}  // namespace

tap_pattern resolveTapPattern(long presetNo)
{
    const pattern_entry& fallback = kPatterns[0];
    const pattern_entry* entry = findEntry(presetNo);
    if (entry == nullptr)
        return tablesOf(fallback, 0);
    // The counts travel with the tables actually read, never with the number.
    return hasTables(*entry) ? tablesOf(*entry, presetNo) : tablesOf(fallback, presetNo);
}

bool designedTapCounts(long presetNo, long& tapsL, long& tapsR)
{
    const pattern_entry* entry = findEntry(presetNo);
    if (entry == nullptr)
        return false;
    tapsL = entry->designedTapsL;
    tapsR = entry->designedTapsR;
    return true;
}

}  // namespace hallverb
