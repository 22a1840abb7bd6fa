// The late reverb's lane body: its stages chunk by chunk. The scalar loop
// (fdnrev2.cpp) runs every stage of one sample before the next sample; here
// the stages run one after another over a chunk of samples: the oscillators
// for the whole chunk (with the DC blockers, which are independent of them,
// in the same loop), then the diffusers, then the feedback network, then the
// wander stage and the output mix. Every stage is causal and feeds only later
// stages (the network's feedback stays inside its own stage), so each value is
// computed from the same inputs as in the scalar loop; running a stage over
// many samples keeps its state in registers.
//
// Inside the stages, the banks run independent filters, lines and
// oscillators side by side, one per lane, each lane doing the scalar step's
// operations in the scalar step's order (lanes.h). The objects of the model
// stay the record, with one exception: the lines, shelves and coefficients
// the diffuser and network blocks run are kept in lane layout by the model
// between chunks and calls (lane_rings.h) and written back into their
// objects only when something else needs those; the other banks load their
// state at the start of a chunk and write it back at its end.
#pragma once

#include "hallverb/lane_blocks.h"
#include "hallverb/late_diffusion.h"
#include "hallverb/late_lanes.h"
#include "hallverb/late_modulation.h"
#include "hallverb/late_network.h"
#include "hallverb/late_output.h"

#include <algorithm>

namespace hallverb::HALLVERB_TARGET {

void runLateLanes(LateLaneState& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth)
{
    alignas(16) __m128 smoothed[kChunk];
    ChunkOffsets diff;
    ChunkOffsets line;
    alignas(16) float io[kChunk][2];
    alignas(16) __m128 rows[kChunk][2];

    if (model.reach.stale) {
        model.reach.diffusers = DiffuserBlocks::reachOf(model);
        NetworkBlocks::reachOf(model, model.reach.allpasses, model.reach.lines);
        model.reach.stale = false;
    }
    for (long start = 0; start < count; start += kChunk) {
        const long n = std::min(kChunk, count - start);
        lateModulation(model, smoothed, diff, line, inL + start, inR + start, io, n, diffDepth, lineDepth);
        lateDiffusion(model, diff, io, n);
        lateNetwork(model, line, io, rows, n);
        lateWanderAndMix(model, rows, smoothed, inL + start, inR + start, outL + start, outR + start, n);
    }
}


void flushLanes(const float* in, float* fours, float* eights, long count)
{
    for (long i = 0; i < count; i += 4)
        _mm_storeu_ps(fours + i, flush(_mm_loadu_ps(in + i)));
#if defined(HALLVERB_TARGET_WIDE)
    for (long i = 0; i < count; i += 8)
        _mm256_storeu_ps(eights + i, flush(_mm256_loadu_ps(in + i)));
#else
    (void) eights;
#endif
}

}  // namespace hallverb::HALLVERB_TARGET
