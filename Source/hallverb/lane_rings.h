// The late reverb's modulated lines as the lane loop's blocks run them: each
// line's buffer, size, read and write index and last output, one slot per
// line in lane order, padded to whole blocks of the widest lanes.
//
// Laying twenty diffusers and sixteen network lines out in lanes and storing
// them back took about as long per chunk as a chunk of 64 samples' work on
// the lines themselves, so the model keeps them laid out between chunks and
// calls. While the record is current it, not the lines' own objects, holds
// the indices and last outputs: everything else that reads or writes those
// (the scalar loop, the lane loop's other banks, setters that resize, mute
// or reset the lines, the state accessors) settles it first, and the next
// block run lays the lines out again. Sizes and buffers change only in a
// resize, which settles first too. The record does not depend on the lane
// width: each build runs its own number of lanes from the start of it.
#pragma once

#include <cstdint>

namespace hallverb {

template <int N>
struct LaneRings {
    // Eight, the most lanes any build runs.
    static constexpr int kLanes = (N + 7) / 8 * 8;
    // Padding slots: a line a block and one longer than the widest, read and
    // written at 0, which nothing reads or writes.
    static constexpr std::int32_t kPaddingSize = 9;

    float* buffer[kLanes];
    alignas(32) std::int32_t read[kLanes];
    alignas(32) std::int32_t write[kLanes];
    alignas(32) std::int32_t size[kLanes];
    alignas(32) float lastOut[kLanes];
};

// One kind of the network's eight shelves (biquadsec_f), line k in lane k:
// the coefficients, which setters change, and the state, which the samples
// change.
struct LaneSections {
    alignas(32) float b0[8];
    alignas(32) float b1[8];
    alignas(32) float b2[8];
    alignas(32) float a1[8];
    alignas(32) float a2[8];
    alignas(32) float x1[8];
    alignas(32) float x2[8];
    alignas(32) float y1[8];
    alignas(32) float y2[8];
};

// The diffusers and the network are laid out and settled each on its own:
// a chunk may run one in blocks and the other bank by bank. With the network
// go its shelves and, read only, its allpass coefficients and line gains;
// those the decay and damping setters change without settling anything, so
// they only mark them stale and the next block run takes them again.
struct LateLaneRings {
    LaneRings<20> diffusers;  // diffL[0..9], then diffR[0..9]
    // Their coefficients: only the setters that settle first change them.
    alignas(32) float diffuserDecay[LaneRings<20>::kLanes];
    LaneRings<8> allpasses;  // loopAp
    LaneRings<8> lines;  // line
    LaneSections highShelves;
    LaneSections lowShelves;
    alignas(32) float allpassDecay[8];
    alignas(32) float lineGain[8];
    bool diffusersCurrent = false;
    bool networkCurrent = false;
    bool networkCoefficientsStale = true;
};

}  // namespace hallverb
