// Common base of the reverb models: sample rate and room-size factor, length
// conversion (optionally rounded to primes), pre-delay, wet/dry/width gains
// and the output mixing every model ends its samples with.
//
// The virtual operations are declared in a fixed order that other code relies
// on; derived models append theirs after the last one here. Base operations
// reach each other through the virtual table so a model's override of, say,
// getTotalSampleRate or f_ takes effect everywhere.
#pragma once

#include <cstdint>

#include "hallverb/delay_primitives.h"

namespace hallverb {

// What every model keeps: pre-delay lines, rate and size factor, the mixing
// gains and the length options. A plain record the model holds as its first
// part; the models' own methods are the way in, and baseState() lets callers
// and tests read it.
struct revbase_state {
    long initialDelay = 0;
    delay_f delayDryL;
    delay_f delayDryR;
    delay_f delayWetL;
    delay_f delayWetR;
    float sampleRate = 48000.0f;
    float rsFactor = 1.0f;
    float preDelay = 0.0f;
    float wet = 0.0f;
    float wetr = 1.0f;
    float wet1 = 1.0f;
    float wet2 = 0.0f;
    float dry = 0.0f;
    float dryr = 1.0f;
    float width = 1.0f;
    bool primeMode = true;
    bool muteOnChange = false;
    std::uint32_t reverbType = 0;
};

class revbase_f : protected revbase_state {
public:
    const revbase_state& baseState() const { return *this; }

    revbase_f();
    virtual ~revbase_f();
    revbase_f(const revbase_f&) = delete;
    revbase_f& operator=(const revbase_f&) = delete;

    // Rates and factors. Non-positive values are ignored.
    virtual void setSampleRate(float fs);
    virtual float getSampleRate();
    virtual float getTotalSampleRate();
    virtual void setRSFactor(float factor);
    virtual float getRSFactor();
    // Rate at which room delays given in seconds become samples.
    virtual float getTotalFactorFs();
    // Recomputes everything rate-dependent; models call the base first.
    virtual void setFsFactors();
    virtual void setReverbType(std::uint32_t type);
    virtual std::uint32_t getReverbType();

    // Pre-delay in samples (negative delays the dry signal instead) and ms.
    virtual void setInitialDelay(long samples);
    virtual long getInitialDelay();
    virtual void setPreDelay(float ms);
    virtual float getPreDelay();
    virtual long getLatency();

    virtual void mute();
    // Reads count samples from each input, writes count to each output;
    // returns at once when count <= 0. Inputs and outputs do not alias.
    virtual void processreplace(const float* inL, const float* inR, float* outL, float* outR, long count) = 0;

    // Gains in dB and linear; setting one keeps the other in step.
    virtual void setwet(float db);
    virtual float getwet();
    virtual void setwetr(float gain);
    virtual float getwetr();
    virtual void setdry(float db);
    virtual float getdry();
    virtual void setdryr(float gain);
    virtual float getdryr();
    virtual void setwidth(float w);
    virtual float getwidth();

    virtual void setPrimeMode(bool on);
    virtual bool getPrimeMode();
    virtual void setMuteOnChange(bool on);
    virtual bool getMuteOnChange();
    virtual void printconfig();
    // Derives wet1/wet2 from wetr and width.
    virtual void update_wet();

    // Limits a filter or oscillator frequency to [0, kFrequencyLimitFraction x
    // the total rate].
    virtual float limFs2(float f);

    // The highest frequency any design of the engine is given, as a fraction
    // of the rate. At half the rate the bilinear designs degenerate (the
    // prewarped tangent runs off to infinity, a shelf's corner folds onto
    // Nyquist) and the loop can grow without bound; just below it they are
    // well-conditioned. Parameter frequencies reach 20 kHz, which is below
    // this limit from 40.9 kHz up, so only lower rates are affected.
    static constexpr float kFrequencyLimitFraction = 0.49f;

    // The lowest corner a second-order section of the engine is designed at,
    // as a fraction of the rate. Its poles approach z = 1 as the corner falls,
    // and below this the float coefficients no longer place them reliably
    // inside the unit circle (a 20 Hz low shelf grew without bound at 352.8
    // and 384 kHz). Parameter corners start at 20 Hz, above this limit up to
    // 200 kHz.
    static constexpr float kLowestCornerFraction = 1.0e-4f;
    // x x factor truncated, never below 1.
    virtual long f_(long x, float factor);
    virtual long f_(float x, float factor);
    // f_ raised to the next prime when primeMode is on.
    virtual long p_(long x, float factor);
    virtual long p_(float x, float factor);

    // Literal-friendly forms: an int or double argument would otherwise match
    // the long and float overloads equally well.
    long f_(int x, float factor) { return f_(static_cast<long>(x), factor); }
    long f_(double x, float factor) { return f_(static_cast<float>(x), factor); }
    long p_(int x, float factor) { return p_(static_cast<long>(x), factor); }
    long p_(double x, float factor) { return p_(static_cast<float>(x), factor); }

    // Reserves the wet pre-delay lines for pre-delays up to maxMs at the
    // current sample rate, so that setPreDelay within it allocates nothing.
    // Allocates (call off the audio thread); std::bad_alloc propagates.
    void reservePreDelay(float maxMs);
    // Sizes every line of the model for the room factor largestFactor at the
    // current rate, then returns to the current factor: the lines keep that
    // capacity, so setRSFactor up to largestFactor rearranges them in place
    // without allocating. Lengths only grow with the factor, so the largest
    // room needs the most of every line. Allocates (call off the audio
    // thread); std::bad_alloc propagates, leaving the model to be set up again.
    void reserveRoom(float largestFactor);
    // The pre-delay line length setPreDelay(ms) gives at the current rate.
    long preDelaySamples(float ms) const;

    // ---- per-sample helpers for the models' loops -----------------------

    // A pre-delay line runs only once it has been given a length.
    static float throughIfPresent(delay_f& line, float x) { return line.hasBuffer() ? line.process(x) : x; }

    // Own dry input plus the wet pair, wet terms grouped first.
    float mixChannel(float dryIn, float wetOwn, float wetOther) const
    {
        return steps::stereoMix(dryIn, dryr, wetOwn, wet1, wetOther, wet2);
    }

    // The common end of a late model's sample: wet and dry pre-delays, the
    // stereo mix and the flush of both outputs.
    void mixOutputs(float inL, float inR, float wetL, float wetR, float& outL, float& outR)
    {
        wetL = throughIfPresent(delayWetL, wetL);
        wetR = throughIfPresent(delayWetR, wetR);
        const float dryL = throughIfPresent(delayDryL, inL);
        const float dryR = throughIfPresent(delayDryR, inR);
        outL = flushToZero(mixChannel(dryL, wetL, wetR));
        outR = flushToZero(mixChannel(dryR, wetR, wetL));
    }

protected:
    // Sets the sample count and sizes the lines of its sign, leaving the
    // millisecond value alone: re-applying a pre-delay given in ms after a
    // rate change must not drift by a rounded sample each time.
    void applyInitialDelay(long samples);
};

}  // namespace hallverb
