// Entry points of the late reverb's lane-parallel loop, one per instruction
// set it is compiled for (fdnrev2_lanes.cpp, fdnrev2_lanes_avx2.cpp,
// fdnrev2_lanes_avx512.cpp).
// fdnrev2_f::processLanes picks one by the active kernel path.
#pragma once

namespace hallverb {

class fdnrev2_f;

namespace sse2 {
void runLateLanes(fdnrev2_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
}

namespace avx2 {
void runLateLanes(fdnrev2_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
}

namespace avx512 {
void runLateLanes(fdnrev2_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth);
}

}  // namespace hallverb
