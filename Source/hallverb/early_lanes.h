// Entry points of the early reflections' lane-parallel loop, one per
// instruction set it is compiled for (earlyref_lanes.cpp,
// earlyref_lanes_avx2.cpp, earlyref_lanes_avx512.cpp).
// earlyref_f::processLanes picks one by the active kernel path. offsetsL and
// offsetsR are the whole-sample tap delays, which must leave kTapGroup
// samples of room in their lines (tapsFitGroups).
#pragma once

#include "hallverb/delay_primitives.h"
#include "hallverb/filters.h"
#include "hallverb/lane_mix_state.h"
#include "hallverb/tap_run_memo.h"

namespace hallverb {

// What the lane loop reads and writes of the early reflections, named as the
// model names it: lines and filters by reference (loaded at the start of a
// chunk, stored back at its end), the pattern and the gains by value; the
// pre-delays and output gains come first, as for every model (MixLaneState).
// The model builds one per call (earlyref_f::laneState).
struct EarlyLaneState : MixLaneState {
    // The tap lines and the loaded pattern.
    delayline_f& tapLineL;
    delayline_f& tapLineR;
    const float* gainL;
    const float* gainR;
    long tapsL;
    long tapsR;
    TapRunMemo& tapRunL;
    TapRunMemo& tapRunR;

    // Cross delays, allpasses and output filters.
    long crossDelaySamples;
    delay_f& crossDelayL;
    delay_f& crossDelayR;
    biquadsec_f& crossApL;
    biquadsec_f& outApL;
    biquadsec_f& crossApR;
    biquadsec_f& outApR;
    onepole_f& lowpassL;
    onepole_f& lowpassR;
    onepole_f& highpassL;
    onepole_f& highpassR;
};

// Consecutive samples whose tap sums share one load per tap: four in the
// SSE2 build, eight in the AVX2 and AVX-512 builds; offsets must leave room
// for eight.
constexpr long kTapGroup = 8;

namespace sse2 {
void runEarlyLanes(EarlyLaneState& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                   const long* offsetsL, const long* offsetsR);
}

namespace avx2 {
void runEarlyLanes(EarlyLaneState& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                   const long* offsetsL, const long* offsetsR);
}

namespace avx512 {
void runEarlyLanes(EarlyLaneState& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                   const long* offsetsL, const long* offsetsR);
}

}  // namespace hallverb
