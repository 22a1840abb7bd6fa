// Small filters and the modulation oscillator shared by the reverb models.
//
// Designs run in the models' setters and do all the trigonometry; the steps
// are inline and use only multiplies and adds, so the sample loops stay free
// of divisions and transcendental calls. Every design fixes where it rounds
// to float, because the engine's output must be reproducible to the bit.
#pragma once

#include <cmath>

#include "hallverb/delay_primitives.h"

namespace hallverb {

// First-order section (direct + feed z^-1) / (1 - pole z^-1): damping, output
// band limits and oscillator smoothing.
struct onepole_f {
    float pole = 0.0f;
    float direct = 0.0f;
    float feed = 0.0f;
    float state = 0.0f;

    // Cutoff f (already limited by the caller) at total rate fs.
    void setLPF(float f, float fs);
    void setHPF(float f, float fs);
    void mute() { state = 0.0f; }

    float process(float x) { return steps::onepoleStep(pole, direct, feed, state, x); }
};

// DC blocker y[n] = coef y[n-1] + x[n] - x[n-1] on the late reverb inputs.
struct dcblock_f {
    float coef = 0.9999f;
    float prevIn = 0.0f;
    float prevOut = 0.0f;

    void setCutoff(float f, float fs);
    void mute()
    {
        prevIn = 0.0f;
        prevOut = 0.0f;
    }

    // The recursion keeps the unflushed value.
    float process(float x) { return steps::dcBlockStep(coef, prevIn, prevOut, x); }

    // Because the recursion keeps unflushed values, an overflow (absurdly
    // large input) would stay in it for good and silence the reverb; owners
    // call this after each run of samples to start again from silence.
    void clearIfNotFinite()
    {
        if (!(std::isfinite(prevIn) && std::isfinite(prevOut)))
            mute();
    }
};

// Second-order section in direct form I, a0 normalised to 1.
struct biquadsec_f {
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    // Unit-magnitude phase turn centred on f, bw octaves wide.
    void setAllpass(float f, float bw, float fs);
    // Shelves with slope 1: gainDb below (low) or above (high) the corner f0.
    void setLowShelf(float f0, float gainDb, float fs);
    void setHighShelf(float f0, float gainDb, float fs);
    // Clears the signal state; the coefficients stay.
    void mute();

    float process(float x) { return steps::sectionStep(b0, b1, b2, a1, a2, x1, x2, y1, y2, x); }
};

// Quadrature sine oscillator advanced by rotating a phasor, renormalised now
// and then so rounding cannot let its magnitude drift away.
struct sinlfo_f {
    float step = 0.0f;  // f / fs, kept for reference
    float re = 1.0f;
    float im = 0.0f;
    float cosw = 0.0f;
    float sinw = 0.0f;
    long renormPeriod = 10000;
    long counter = 0;

    // f already limited by the owner (limFs2) at total rate fs.
    void setFrequency(float f, float fs);
    // Back to sine phase 0; the owner also clears its smoothing low-pass.
    void mute()
    {
        re = 1.0f;
        im = 0.0f;
        counter = 0;
    }

    // Returns the value before this step's rotation, limited to [-1, 1] and
    // scaled by depth. Owners smooth it with an onepole_f low-pass.
    float process(float depth)
    {
        const float out = steps::oscillatorStep(re, im, cosw, sinw, depth);
        countStep();
        return out;
    }

    // The end of a step, after the rotation: renormalises the phasor when the
    // period has run out, else counts the step. Public for the oscillator
    // bank, which rotates several oscillators at once.
    void countStep()
    {
        if (counter > renormPeriod) {
            counter = 0;
            renormalise();
        } else {
            ++counter;
        }
    }

    // Steps before the next countStep renormalises (0: the next one does).
    long stepsBeforeRenormalising() const { return counter > renormPeriod ? 0 : renormPeriod - counter + 1; }

private:
    // Out of line: the square root and division run once per period only.
    void renormalise();
};

}  // namespace hallverb
