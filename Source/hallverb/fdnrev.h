// Late reverb: a stereo feedback delay network of eight modulated lines.
//
// Every pass through the loop runs a line's output through a modulated loop
// allpass, an 8 x 8 Hadamard mix and a one-pole damping low-pass before it is
// written back. Line gains come from the decay time so that each path loses
// 60 dB in rt60 seconds whatever the room size. Two slow oscillators move the
// allpass and line lengths against each other to keep the tail from ringing.
//
// fdnrev2_f builds on this class and is the model the plug-in runs; this
// network's own processreplace only runs when that model is switched to it.
#pragma once

#include "hallverb/delay_primitives.h"
#include "hallverb/filters.h"
#include "hallverb/revbase.h"

namespace hallverb {

// The network's settings, lines, filters and oscillators: a plain record the
// model holds after the base's; networkState() lets callers and tests read it.
struct fdnrev_state {
    static constexpr int kLines = 8;

    float rt60 = 2.0f;
    float loopDiffusion = 0.6f;
    float loopdamp = 3600.0f;
    float lowpassFreq = 10000.0f;
    float highpassFreq = 4.0f;
    float dcCutFreq = 2.5f;
    allpassm_f loopAp[kLines];
    delaym_f line[kLines];
    dcblock_f dcL;
    dcblock_f dcR;
    onepole_f damp[kLines];
    onepole_f lowpassL;
    onepole_f lowpassR;
    onepole_f highpassL;
    onepole_f highpassR;
    float lfo1Freq = 0.9f;
    float lfo2Freq = 1.3f;
    float lfoDepth = 0.31f;
    sinlfo_f lfo1;
    sinlfo_f lfo2;
    onepole_f lfo1Smooth;
    onepole_f lfo2Smooth;
};

class fdnrev_f : public revbase_f, protected fdnrev_state {
public:
    using fdnrev_state::kLines;

    const fdnrev_state& networkState() const { return *this; }

    // Room constants in seconds, scaled by the room rate (rate x size factor).
    static constexpr float kLineSeconds[kLines] = {0.132783f, 0.185968f, 0.096233f, 0.229558f,
                                                   0.151809f, 0.163012f, 0.111542f, 0.200868f};
    static constexpr float kLoopAllpassSeconds[kLines] = {0.020346f, 0.024421f, 0.031604f, 0.027333f,
                                                          0.022904f, 0.029291f, 0.013458f, 0.019123f};

    fdnrev_f();
    ~fdnrev_f() override;

    void setFsFactors() override;
    void mute() override;
    void processreplace(const float* inL, const float* inR, float* outL, float* outR, long count) override;

    // Decay time in seconds; 0 or less stops all recirculation.
    virtual void setrt60(float seconds);
    // Cutoff of the per-line damping low-pass.
    virtual void setloopdamp(float hz);

    // Loop allpass coefficient magnitude; the sign alternates along the lines
    // so that the allpasses' colourations do not line up.
    void setdiffusion(float amount);

    // 1 +/- the two smoothed oscillator outputs, the values every modulated
    // read of the network is driven with.
    struct Modulation {
        float plusE, minusE, plusL, minusL;
    };

    // The read offsets of the four modulation values at one line depth.
    struct ModulatedOffsets {
        ModulatedOffset plusE, minusE, plusL, minusL;

        ModulatedOffsets(float depth, const Modulation& m)
            : plusE(modulatedOffset(depth, m.plusE)),
              minusE(modulatedOffset(depth, m.minusE)),
              plusL(modulatedOffset(depth, m.plusL)),
              minusL(modulatedOffset(depth, m.minusL))
        {
        }
    };

protected:
    // Per-pass loss exponent -3 N / D of line k: N counts the line's and its
    // allpass's buffers, D the decay time in samples (1 when there is none).
    float passLossExponent(int k, float decaySamples) const;
    // D of passLossExponent for decay time T at rate fs.
    static float decaySamplesFor(float seconds, float fs) { return seconds > 0.0f ? fs * seconds : 1.0f; }

    Modulation stepOscillators()
    {
        const float e = lfo1Smooth.process(lfo1.process(lfoDepth));
        const float l = lfo2Smooth.process(lfo2.process(lfoDepth));
        return {1.0f + e, 1.0f - e, 1.0f + l, 1.0f - l};
    }

    // Adds the inputs to the lines' previous outputs, a on lines 0-3 and b on
    // 4-7 with alternating pairs of signs, so both channels excite every row.
    void feedLines(float a, float b, float (&x)[kLines]) const
    {
        x[0] = line[0].lastOut + a;
        x[1] = line[1].lastOut + a;
        x[2] = line[2].lastOut - a;
        x[3] = line[3].lastOut - a;
        x[4] = line[4].lastOut + b;
        x[5] = line[5].lastOut + b;
        x[6] = line[6].lastOut - b;
        x[7] = line[7].lastOut - b;
    }

    // The allpasses of neighbouring lines move in opposite directions, the
    // left half with the first oscillator and the right half with the second.
    // Also used with the read offsets worked out from those values (a struct
    // with the same four fields), hence the template.
    template <class Values, class T>
    static void loopAllpassModulation(const Values& m, T (&mod)[kLines])
    {
        mod[0] = m.plusE;
        mod[1] = m.minusE;
        mod[2] = m.plusE;
        mod[3] = m.minusE;
        mod[4] = m.minusL;
        mod[5] = m.plusL;
        mod[6] = m.minusL;
        mod[7] = m.plusL;
    }

    // Unnormalised Hadamard matrix in natural order as a three-stage
    // butterfly; the line gains carry the 1/sqrt(8) that makes it lossless.
    static void hadamard(float (&v)[kLines])
    {
        for (int span = 1; span < kLines; span *= 2) {
            for (int base = 0; base < kLines; base += 2 * span) {
                for (int k = base; k < base + span; ++k) {
                    const float sum = v[k] + v[k + span];
                    const float difference = v[k] - v[k + span];
                    v[k] = sum;
                    v[k + span] = difference;
                }
            }
        }
    }

    // x 0.3 formed in double and rounded once: the output level is defined
    // that way, and a float product would differ in the last bit.
    static float outputScale(float sum) { return static_cast<float>(static_cast<double>(sum) * 0.3); }

    // The end of every run of samples: the input DC blockers must not keep
    // an overflow.
    void recoverInputBlockers()
    {
        dcL.clearIfNotFinite();
        dcR.clearIfNotFinite();
    }

    float bandLimitLeft(float u) { return lowpassL.process(highpassL.process(u)); }
    float bandLimitRight(float u) { return lowpassR.process(highpassR.process(u)); }

private:
    void sizeLines();
    void designFixedFilters();
    void designOscillators();
    void applyLoopDiffusion();
};

}  // namespace hallverb
