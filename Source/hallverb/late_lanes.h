// Entry points of the late reverb's lane-parallel loop, one per instruction
// set it is compiled for (fdnrev2_lanes.cpp, fdnrev2_lanes_avx2.cpp,
// fdnrev2_lanes_avx512.cpp).
// fdnrev2_f::processLanes picks one by the active kernel path.
#pragma once

namespace hallverb {

class fdnrev2_f;

// flushLanes: the flush of that set's lane loops over count floats (a
// multiple of eight), four lanes at a time and, in the eight-lane builds,
// again eight at a time into eights; for the test that holds every form of
// the flush to the rule for every bit pattern.
namespace sse2 {
void runLateLanes(fdnrev2_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
void flushLanes(const float* in, float* fours, float* eights, long count);
}

namespace avx2 {
void runLateLanes(fdnrev2_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
void flushLanes(const float* in, float* fours, float* eights, long count);
}

namespace avx512 {
void runLateLanes(fdnrev2_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
void flushLanes(const float* in, float* fours, float* eights, long count);
}

}  // namespace hallverb
