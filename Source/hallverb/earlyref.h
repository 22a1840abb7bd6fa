// Early reflections of the hall.
//
// Each channel feeds one multi-tap line read at a fixed pattern of tap times
// and gains. Each output hears its own reflections plus, through a short cross
// delay and an allpass, the other channel's input and reflections; the sum
// passes a further allpass, a high-pass and a low-pass. Tap times scale with
// the sample rate and the room-size factor.
#pragma once

#include <memory>

#include "hallverb/delay_primitives.h"
#include "hallverb/filters.h"
#include "hallverb/revbase.h"
#include "hallverb/tap_run_memo.h"

namespace hallverb {

struct EarlyLaneState;

// The reflections' lines, filters and loaded pattern: a plain record the
// model holds after the base's; reflectionState() lets callers and tests read
// it.
struct earlyref_state {
    delayline_f tapLineL{48000.0f};
    delayline_f tapLineR{48000.0f};
    delay_f crossDelayL;  // left reflections + left input, towards the right output
    delay_f crossDelayR;  // right reflections + right input, towards the left output
    biquadsec_f crossApL;
    biquadsec_f outApL;
    biquadsec_f crossApR;
    biquadsec_f outApR;
    onepole_f lowpassL;
    onepole_f lowpassR;
    onepole_f highpassL;
    onepole_f highpassR;
    long presetNo = 0;
    long tapsL = 0;
    long tapsR = 0;
    long crossDelaySamples = 0;
    float crossApFreq = 0.0f;
    float crossApBandwidth = 0.0f;
    float outApFreq = 0.0f;
    float outApBandwidth = 0.0f;
    float lowpassFreq = 0.0f;
    float highpassFreq = 0.0f;
    std::unique_ptr<float[]> gainL;
    std::unique_ptr<float[]> gainR;
    std::unique_ptr<float[]> delayL;  // in samples, not rounded: truncated per read
    std::unique_ptr<float[]> delayR;
    long tapCapacityL = 0;  // taps the left arrays have room for, >= tapsL
    long tapCapacityR = 0;
};

class earlyref_f : public revbase_f, protected earlyref_state {
public:
    const earlyref_state& reflectionState() const { return *this; }

    earlyref_f();
    ~earlyref_f() override;

    // Rate- and size-dependent state: cross delays, allpass designs and the
    // tap pattern of presetNo. The output filters are left as designed.
    void setFsFactors() override;
    // Clears lines, pre-delays and allpass states. The output filters keep
    // their state, so a cleared engine still rings out their last samples.
    void mute() override;
    // Clears what mute() clears and the output filters too: the engine then
    // sounds exactly as a newly built one, for a host that starts afresh.
    void clear();
    void processreplace(const float* inL, const float* inR, float* outL, float* outR, long count) override;

    // Whether a tap pattern is installed on both sides; without one (after a
    // failed allocation) processreplace writes nothing.
    bool hasPattern() const { return tapsL != 0 && tapsR != 0; }

    // The tap pattern the next setFsFactors loads; a number without tables
    // loads pattern 0 and is set back to 0 there.
    void setPresetNo(long number) { presetNo = number; }

    // Installs a pattern: delays in seconds, gains linear. Sizes the tap lines
    // to fit and clears the engine; arrays and lines that already have room
    // are reused without allocating. On allocation failure the pattern is left
    // empty (processreplace then writes nothing) and std::bad_alloc propagates.
    void loadReflection(const float* delaySecL, const float* tapGainL, const float* delaySecR,
                        const float* tapGainR, long countL, long countR);

    // Pattern tables with data (see earlyref_patterns.h for the rest).
    static const float preset0_delayL[18];
    static const float preset0_gainL[18];
    static const float preset0_delayR[18];
    static const float preset0_gainR[18];
    static const float preset2_delayL[4];
    static const float preset2_gainL[4];
    static const float preset2_delayR[4];
    static const float preset2_gainR[4];

private:
    // Patterns up to this many taps per side have their offsets worked out
    // once, when they are loaded, instead of once per tap and sample.
    static constexpr long kMaxPrecomputedTaps = 64;

    // The sample loop, with the tap delays as whole-sample offsets.
    template <class Offsets>
    void processPattern(const float* inL, const float* inR, float* outL, float* outR, long count,
                        const Offsets& offsetsL, const Offsets& offsetsR);
    // The same loop on lanes (early_chunk_loop.h and its stages, built for SSE2, AVX2 and AVX-512), for
    // the usual patterns whose offsets fit tapsFitGroups.
    void processLanes(const float* inL, const float* inR, float* outL, float* outR, long count,
                      const long* offsetsL, const long* offsetsR);
    // What the lane loop works on, as a plain record (early_lanes.h).
    EarlyLaneState laneState();
    static bool tapsFitGroups(const long* offsets, long taps, const delayline_f& line);
    // Truncates the loaded pattern's delays into the offset tables, and
    // notes whether both sides fit the lanes.
    void precomputeTapOffsets();
    void releasePattern();
    // Makes one side's gain and delay arrays hold at least count taps.
    static void makeTapRoom(std::unique_ptr<float[]>& gains, std::unique_ptr<float[]>& delays, long& capacity,
                            long count);
    void sizeCrossDelays(float milliseconds);
    void designAllpasses();
    void designOutputFilters();

    // The loaded pattern's tap delays as every read truncates them (when it
    // has no more than kMaxPrecomputedTaps per side), and whether both sides
    // fit tapsFitGroups. The delays and tap lines change only when a pattern
    // is loaded, so these are worked out there.
    long tapOffsetsL[kMaxPrecomputedTaps] = {};
    long tapOffsetsR[kMaxPrecomputedTaps] = {};
    bool tapOffsetsFitGroups = false;

    // Where each side's tap sums last ran without wrap tests (early_lanes.h),
    // forgotten whenever the offsets are worked out.
    TapRunMemo tapRunL;
    TapRunMemo tapRunR;
};

}  // namespace hallverb
