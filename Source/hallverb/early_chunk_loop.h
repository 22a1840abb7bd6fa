// The early reflections' lane body: its stages chunk by chunk. The scalar
// loop (earlyref.cpp) runs one sample through every step; here a chunk of
// samples passes the steps one after another: the tap sums, the wet
// pre-delays, the cross delays, then the filter chain. Each step is causal and
// feeds only later ones, so every value is computed from the same inputs as
// in the scalar loop.
#pragma once

#include "hallverb/lane_blocks.h"
#include "hallverb/early_lanes.h"
#include "hallverb/early_output.h"
#include "hallverb/early_taps.h"

#include <algorithm>

namespace hallverb::HALLVERB_TARGET {

void runEarlyLanes(EarlyLaneState& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                   const long* offsetsL, const long* offsetsR)
{
    alignas(16) float sums[2][kChunk];
    const auto tapSums = blocksAllowed() ? runTapSums<true> : runTapSums<false>;
    for (long start = 0; start < count; start += kChunk) {
        const long n = std::min(kChunk, count - start);
        TapSums left(model.tapLineL, model.gainL, offsetsL, model.tapsL, model.tapRunL);
        TapSums right(model.tapLineR, model.gainR, offsetsR, model.tapsR, model.tapRunR);
        tapSums(left, right, inL + start, inR + start, sums, n);
        earlyOutputChains(model, inL + start, inR + start, sums, outL + start, outR + start, n);
    }
}

}  // namespace hallverb::HALLVERB_TARGET
