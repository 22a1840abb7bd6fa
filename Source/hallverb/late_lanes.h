// Entry points of the late reverb's lane-parallel loop, one per instruction
// set it is compiled for (fdnrev2_lanes.cpp, fdnrev2_lanes_avx2.cpp,
// fdnrev2_lanes_avx512.cpp).
// fdnrev2_f::processLanes picks one by the active kernel path.
#pragma once

#include "hallverb/delay_primitives.h"
#include "hallverb/fdnrev2.h"
#include "hallverb/filters.h"
#include "hallverb/lane_mix_state.h"
#include "hallverb/lane_rings.h"

namespace hallverb {

// What the lane loop reads and writes of the model, named as the model names
// it: its filters, lines and oscillators by reference (the loop loads their
// state at the start of a chunk and stores it back at its end, or, for the
// blocks, keeps it in the rings record), the gains it only reads by value; the pre-delays and output gains come first, as for
// every model (MixLaneState). The model builds it once and
// refreshes the gains before each call (fdnrev2_f::laneState).
struct LateLaneState : MixLaneState {
    static constexpr int kLines = fdnrev_f::kLines;
    static constexpr int kDiffusers = fdnrev2_f::kDiffusers;

    // The feedback network.
    float lfoDepth;
    allpassm_f (&loopAp)[kLines];
    delaym_f (&line)[kLines];
    dcblock_f& dcL;
    dcblock_f& dcR;
    onepole_f& lowpassL;
    onepole_f& lowpassR;
    onepole_f& highpassL;
    onepole_f& highpassR;
    sinlfo_f& lfo1;
    sinlfo_f& lfo2;
    onepole_f& lfo1Smooth;
    onepole_f& lfo2Smooth;

    // Diffusers, decay shelves and wander.
    float wanderDepth;
    biquadsec_f (&lowShelf)[kLines];
    biquadsec_f (&highShelf)[kLines];
    allpassm_f (&diffL)[kDiffusers];
    allpassm_f (&diffR)[kDiffusers];
    sinlfo_f& wanderLfo;
    onepole_f& wanderSmooth;
    comb_f& wanderL;
    comb_f& wanderR;

    // What decides whether the lines can run in blocks; the loop works it
    // out again when the model has marked it stale.
    LateLineReach& reach;

    // The lines' indices and last outputs in lane layout, kept between
    // chunks and calls (lane_rings.h).
    LateLaneRings& rings;
};

// The rings record of the diffusers or the network made current from the
// lines' objects (unless it is), and written back into them (if it is
// current) for the banks that run the objects themselves. Plain loops, the
// same for every instruction set (fdnrev2.cpp). Lay out only lines that
// LineBlocks::fits accepts: the record holds 32-bit indices.
void layOutDiffuserRings(LateLaneState& model);
void layOutNetworkRings(LateLaneState& model);
void settleDiffuserRings(LateLaneState& model);
void settleNetworkRings(LateLaneState& model);

// flushLanes: the flush of that set's lane loops over count floats (a
// multiple of eight), four lanes at a time and, in the eight-lane builds,
// again eight at a time into eights; for the test that holds every form of
// the flush to the rule for every bit pattern.
namespace sse2 {
void runLateLanes(LateLaneState& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
void flushLanes(const float* in, float* fours, float* eights, long count);
}

namespace avx2 {
void runLateLanes(LateLaneState& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
void flushLanes(const float* in, float* fours, float* eights, long count);
}

namespace avx512 {
void runLateLanes(LateLaneState& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
void flushLanes(const float* in, float* fours, float* eights, long count);
}

}  // namespace hallverb
