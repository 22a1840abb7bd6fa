// The late reverb the plug-in runs: the feedback network of fdnrev_f with
// three additions around it.
//
// - Input diffusion: each channel passes ten short modulated allpasses with a
//   negative coefficient, smearing transients before they enter the loop.
// - Three-band decay: each line carries a low and a high shelf whose gains
//   make the band below the low crossover decay in rt60 x lowDecayFactor and
//   the band above the high crossover in rt60 x highDecayFactor.
// - Wander: each output is a feed-forward comb over four matrix rows whose
//   delayed tap gain is swept by a third, separately tunable oscillator.
#pragma once

#include "hallverb/fdnrev.h"
#include "hallverb/lane_rings.h"
#include "hallverb/line_reach.h"

#include <memory>

namespace hallverb {

struct LateLaneState;

// The extended model's own settings, shelves, diffusers and wander stage: a
// plain record it holds after the network's; extendedState() lets callers
// and tests read it.
struct fdnrev2_state {
    static constexpr int kDiffusers = 10;
    static constexpr int kLines = fdnrev_state::kLines;

    float lowDecayFactor = 1.3f;
    float highDecayFactor = 0.3f;
    float lowXoverFreq = 500.0f;
    float highXoverFreq = 3600.0f;
    float idiffusion1 = 0.78f;
    float wanderDelay = 22.0f;
    float wanderRate = 2.4f;
    float wanderDepth = 0.3f;
    biquadsec_f lowShelf[kLines];
    biquadsec_f highShelf[kLines];
    allpassm_f diffL[kDiffusers];
    allpassm_f diffR[kDiffusers];
    sinlfo_f wanderLfo;
    onepole_f wanderSmooth;
    comb_f wanderL;
    comb_f wanderR;
};

class fdnrev2_f : public fdnrev_f, private fdnrev2_state {
public:
    using fdnrev2_state::kDiffusers;
    using fdnrev_f::kLines;

    // Both settle the lane loop's record of the lines first (lane_rings.h),
    // so that the lines read as the loop left them.
    const fdnrev2_state& extendedState() const;
    const fdnrev_state& networkState() const;

    // Diffuser lengths in samples at the rate they were tuned at.
    static constexpr float kDiffuserReferenceRate = 34125.0f;
    static constexpr long iAllpassLCo[kDiffusers] = {617, 535, 434, 347, 218, 162, 144, 122, 109, 74};
    static constexpr long iAllpassRCo[kDiffusers] = {603, 547, 416, 364, 236, 162, 140, 131, 111, 79};

    fdnrev2_f();
    ~fdnrev2_f() override;

    void setFsFactors() override;
    void mute() override;
    void processreplace(const float* inL, const float* inR, float* outL, float* outR, long count) override;

    // Line gains plus the sixteen decay shelves. A decay time of 0 or less
    // leaves the shelves flat, since there is no decay to shape.
    void setrt60(float seconds) override;
    // The damping frequency of this model is the high crossover.
    void setloopdamp(float hz) override;

    // setrt60, setdamplofreq, setdamplomult, setloopdamp and setdamphimult in
    // one call, with the same result, for a change that moves several of them
    // (a hall): the shelves are designed once, the line gains and the damping
    // low-passes only when their own inputs moved.
    void setDecayShape(float seconds, float lowHz, float lowFactor, float highHz, float highFactor);

    // Input diffuser coefficient magnitude (applied as -amount).
    void setidiffusion1(float amount);
    // fdnrev_f::setdiffusion, which may mute loop allpasses, with the lane
    // loop's record of them settled first.
    void setdiffusion(float amount);
    void setdamplofreq(float hz);
    void setdamplomult(float factor);
    void setdamphimult(float factor);
    // Rate of the wander oscillator only; the loop oscillators keep theirs.
    void setmodrate(float hz);
    // Wander line length in milliseconds (negative counts as 0).
    void setwander(float ms);
    // Reserves the wander lines for lengths up to maxMs at the current rate,
    // so that setwander within it allocates nothing. Allocates (call off the
    // audio thread); std::bad_alloc propagates.
    void reserveWander(float maxMs);
    // The wander line length setwander(ms) gives at the current rate.
    long wanderSamples(float ms);
    // Depth of all three oscillators; 0 is raised to 0.001 so the modulation
    // never stops entirely.
    void setmoddepth(float depth);


private:
    // Set while setFsFactors recomputes everything, so that the shelves are
    // designed once at its end rather than by every setter it passes through.
    bool shelvesDeferred = false;
    // How far behind their writes the lines read, for the lane loop; stale
    // after every resize (line_reach.h).
    LateLineReach lineReach;
    // The lines' indices and last outputs as the lane loop keeps them
    // between calls; settleLaneRings() before anything else touches them.
    LateLaneRings laneRings;
    void settleLaneRings();

    // The depths the lane loop reads the diffusers and the network with,
    // where each set shares one; found when the lines are resized, the only
    // time their depths change, rather than on every call.
    struct LaneDepths {
        bool shared = false;
        float diffusers = 0.0f;
        float network = 0.0f;
    };
    LaneDepths laneDepths;
    void findLaneDepths();

    void sizeDiffusers();
    // The plain sample loop: every build has it, and it is the reference the
    // lane-parallel loop is tested against.
    void processScalar(const float* inL, const float* inR, float* outL, float* outR, long count);
    // The same loop on lanes (late_chunk_loop.h and its stages, built for SSE2, AVX2 and AVX-512), for
    // the usual case in which all diffusers share one modulation depth and all
    // loop allpasses and lines another.
    void processLanes(const float* inL, const float* inR, float* outL, float* outR, long count,
                      float diffDepth, float lineDepth);
    // What the lane loop works on, as a plain record (late_lanes.h): built
    // once, since its references name this model's own members (the model can
    // be neither copied nor moved); laneState() refreshes the gains it holds
    // by value, which setters change without reaching it.
    std::unique_ptr<LateLaneState> laneRecord;
    LateLaneState& laneState();
    void designShelves(float seconds);

    // Ten allpasses in a row; the modulation sign alternates along the chain.
    static float diffuse(allpassm_f (&chain)[kDiffusers], float x, float evenMod, float oddMod)
    {
        for (int i = 0; i < kDiffusers; i += 2) {
            x = chain[i].process(x, evenMod);
            x = chain[i + 1].process(x, oddMod);
        }
        return x;
    }

    void wanderAndMix(const float* v, float sweep, float dryL, float dryR, float& outL, float& outR);

    // x[n] + gain x[n - length]: the memory holds the unprocessed input.
    static float feedForwardComb(comb_f& memory, float x, float gain)
    {
        memory.feedback = gain;
        const float y = steps::feedForward(x, gain, memory.buffer[memory.index]);
        memory.buffer[memory.index] = x;
        if (++memory.index >= memory.size)
            memory.index = 0;
        return y;
    }

    // x 0.2 formed in double and rounded once, as the wander level is defined.
    static float wanderScale(float sum) { return static_cast<float>(static_cast<double>(sum) * 0.2); }
};

}  // namespace hallverb
