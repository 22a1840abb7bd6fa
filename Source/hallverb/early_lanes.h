// Entry points of the early reflections' lane-parallel loop, one per
// instruction set it is compiled for (earlyref_lanes.cpp,
// earlyref_lanes_avx2.cpp, earlyref_lanes_avx512.cpp).
// earlyref_f::processLanes picks one by the active kernel path. offsetsL and
// offsetsR are the whole-sample tap delays, which must leave kTapGroup
// samples of room in their lines (tapsFitGroups).
#pragma once

namespace hallverb {

class earlyref_f;

// Consecutive samples whose tap sums share one load per tap: four in the
// SSE2 build, eight in the AVX2 and AVX-512 builds; offsets must leave room
// for eight.
constexpr long kTapGroup = 8;

// The most taps per side the loops take (the offsets the caller passes are
// worked out once per call, on the stack).
constexpr long kMaxLaneTaps = 64;

namespace sse2 {
void runEarlyLanes(earlyref_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                   const long* offsetsL, const long* offsetsR);
}

namespace avx2 {
void runEarlyLanes(earlyref_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                   const long* offsetsL, const long* offsetsR);
}

namespace avx512 {
void runEarlyLanes(earlyref_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                   const long* offsetsL, const long* offsetsR);
}

}  // namespace hallverb
