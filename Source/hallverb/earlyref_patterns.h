// Built-in early reflection patterns: tap times (seconds) and gains per side.
//
// Fifteen pattern numbers exist (0, 1, 2 and 11 to 22) with the tap counts
// they were designed with. Only some of them have their tap data in this
// product yet; a number without data plays preset 0's pattern, so the count
// loaded always matches the table actually read.
#pragma once

namespace hallverb {

// Everything loadReflection needs for one pattern. `number` is the preset
// number the owner keeps after resolving (0 when it fell back).
struct tap_pattern {
    long number;
    const float* delayL;
    const float* gainL;
    const float* delayR;
    const float* gainR;
    long tapsL;
    long tapsR;
};

// Resolves a preset number: a number with its own tables gets them; a known
// number without tables keeps its number but plays preset 0's tables and
// counts; an unknown number becomes preset 0.
tap_pattern resolveTapPattern(long presetNo);

// Tap counts a known preset was designed with, whether or not its tables
// exist yet. Returns false for an unknown number.
bool designedTapCounts(long presetNo, long& tapsL, long& tapsR);

}  // namespace hallverb
