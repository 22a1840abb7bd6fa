// Delay memories of the reverb engine.
//
// Every class owns one zero-filled heap array and a few indices. The reverb
// models hold them as plain members, size them from their setFsFactors and
// call the inline per-sample steps below from their sample loops, so the steps
// must stay cheap: no allocation, no division, wrap-around by compare-and-reset.
#pragma once

#include "hallverb/steps.h"

namespace hallverb {

// The engine's one numeric rule: subnormals, infinities and NaNs become +0,
// everything else (zeros of either sign included) passes unchanged. The one
// flush of every loop, scalar or lane (steps.h).
inline float flushToZero(float x)
{
    return steps::flush(x);
}

// Prime test used when room delays are rounded up to primes. 1 counts as
// prime here on purpose, so very short lines are never lengthened.
bool passesPrimeTest(long m);

// The first length m >= n that passes passesPrimeTest.
long nextPrimeLength(long n);

// Plain circular delay of exactly `size` samples (pre-delays, cross-feeds).
class delay_f {
public:
    delay_f() = default;
    ~delay_f();
    delay_f(const delay_f&) = delete;
    delay_f& operator=(const delay_f&) = delete;

    // Gives the line length n, keeping the newest samples that fit. n <= 0 and
    // the current length leave the line exactly as it is. A length within the
    // reserved capacity is arranged in place, without allocating.
    void setsize(long n);
    // Makes room for lengths up to n so that later resizes within it allocate
    // nothing (pre-delays are automated on the audio thread). Length, content
    // and position stay as they are. Allocates when n exceeds the capacity;
    // on failure reports, throws std::bad_alloc and leaves the line unchanged.
    void reserve(long n);
    void mute();
    bool hasBuffer() const { return buffer != nullptr && size != 0; }

    // Only valid with a buffer present; owners skip empty lines.
    float process(float x)
    {
        const float y = buffer[index];
        buffer[index] = x;
        if (++index >= size)
            index = 0;
        return y;
    }

    float* buffer = nullptr;
    long size = 0;
    long index = 0;
    long capacity = 0;  // length of the allocated array, >= size
};

// Circular delay with a damped feedback path. The late reverb uses it only as
// the memory of its wander lines and touches buffer/index directly.
class comb_f {
public:
    comb_f() = default;
    ~comb_f();
    comb_f(const comb_f&) = delete;
    comb_f& operator=(const comb_f&) = delete;

    // Like delay_f::setsize, but the kept samples are flushed on the way and
    // the damping state restarts from 0.
    void setsize(long n);
    // As delay_f::reserve: wander lengths are automated on the audio thread.
    void reserve(long n);
    void mute();
    bool hasBuffer() const { return buffer != nullptr && size != 0; }

    float process(float x)
    {
        const float y = flushToZero(buffer[index]);
        dampState = y * dampGain + dampState * dampPole;
        buffer[index] = x + dampState * feedback;
        if (++index >= size)
            index = 0;
        return y;
    }

    float* buffer = nullptr;
    float feedback = 0.0f;
    float dampState = 0.0f;
    float dampPole = 0.0f;
    float dampGain = 0.0f;
    long size = 0;
    long index = 0;
    long capacity = 0;  // length of the allocated array, >= size
};

// Where a modulated read lands: the whole-sample offset and the first-order
// allpass interpolation weight for a line of depth modDepthF read with `mod`,
// the owner's 1 +/- lfo value (mod = 1 reads the nominal length, mod in [0, 2]
// moves it by up to modDepth either way). A pure function of the two floats:
// lines of equal depth read with the same mod value can share one.
struct ModulatedOffset {
    long whole;
    float eta;
};

inline ModulatedOffset modulatedOffset(float modDepthF, float mod)
{
    const float depth = static_cast<float>(static_cast<double>(modDepthF) * static_cast<double>(mod));
    long whole = static_cast<long>(depth);
    if (static_cast<float>(whole) > depth)  // floor for negative depths too
        --whole;
    const float eta = (static_cast<float>(whole) - depth) + 1.0f;
    return {whole, eta};
}

// Reads a line at an offset from modulatedOffset(line.modDepthF, ...).
// Shared by delaym_f and allpassm_f, which keep the same fields under the same
// names.
template <class Line>
inline float readModulatedAt(Line& line, ModulatedOffset at)
{
    long p = line.readIndex - at.whole;
    if (p < 0)
        p += line.size;
    long q = p - 1;
    if (p <= 0)
        q += line.size;

    const float y = steps::interpolatedRead(line.buffer[p], line.buffer[q], at.eta, line.lastOut);
    if (++line.readIndex >= line.size)
        line.readIndex = 0;
    return y;
}

// Reads a modulated fractional position of a line with first-order allpass
// interpolation.
template <class Line>
inline float readModulated(Line& line, float mod)
{
    return readModulatedAt(line, modulatedOffset(line.modDepthF, mod));
}

// Delay line read at a modulated fractional position: the lines of the late
// feedback network. The old content is discarded on resize.
class delaym_f {
public:
    delaym_f() = default;
    ~delaym_f();
    delaym_f(const delaym_f&) = delete;
    delaym_f& operator=(const delaym_f&) = delete;

    // Nominal length n, modulation range mod (limited to [0, n]); buffer is
    // n + range long. n <= 0 does nothing. A line that fits the array it has
    // (capacity) is cleared in place rather than reallocated, so a model sized
    // once for its largest room resizes on the audio thread without allocating.
    void setsize(long n, long mod);
    void mute();
    bool hasBuffer() const { return buffer != nullptr && size != 0; }

    // Writes x scaled by `gain`; the owner reads lastOut as the line output
    // at the start of the next sample.
    float process(float x, float mod) { return processAt(x, modulatedOffset(modDepthF, mod)); }

    // process() with the read offset already worked out for this line's depth.
    float processAt(float x, ModulatedOffset at)
    {
        const float y = readModulatedAt(*this, at);
        buffer[writeIndex] = x * gain;
        if (++writeIndex >= size)
            writeIndex = 0;
        return y;
    }

    float gain = 0.0f;
    float* buffer = nullptr;
    float lastOut = 0.0f;
    float modDepthF = 0.0f;
    long size = 0;
    long readIndex = 0;
    long writeIndex = 0;
    long modDepth = 0;
    long capacity = 0;  // length of the allocated array, >= size
};

// Schroeder allpass around a modulated fractional delay: loop allpasses and
// input diffusers. `decay` is the coefficient the step uses; negative values
// are legitimate.
class allpassm_f {
public:
    allpassm_f() = default;
    ~allpassm_f();
    allpassm_f(const allpassm_f&) = delete;
    allpassm_f& operator=(const allpassm_f&) = delete;

    // As delaym_f::setsize, clearing within the capacity.
    void setsize(long n, long mod);
    // Also copies feedback into decay, so a mute restores the owner's setting.
    void mute();
    bool hasBuffer() const { return buffer != nullptr && size != 0; }

    // Sets both coefficients, as every owner does.
    //
    // At a coefficient of +1 or -1 the section passes its input straight
    // through while its memory sums it up without bound, unheard (what the
    // memory holds counts with the weight 1 - g^2). Any other coefficient
    // would let all of that out at once, so the memory starts again from
    // silence when the coefficient leaves +-1.
    void setCoefficient(float g)
    {
        const bool leavesUnitMagnitude = (decay == 1.0f || decay == -1.0f) && g != decay;
        feedback = g;
        decay = g;
        if (leavesUnitMagnitude)
            mute();
    }

    float process(float x, float mod) { return processAt(x, modulatedOffset(modDepthF, mod)); }

    // process() with the read offset already worked out for this line's depth.
    float processAt(float x, ModulatedOffset at)
    {
        const float y = readModulatedAt(*this, at);
        float w;
        const float out = steps::allpassOutput(y, decay, x, w);
        buffer[writeIndex] = w;
        if (++writeIndex >= size)
            writeIndex = 0;
        return out;
    }

    float feedback = 0.0f;
    float decay = 0.0f;
    float* buffer = nullptr;
    float lastOut = 0.0f;
    float modDepthF = 0.0f;
    long size = 0;
    long readIndex = 0;
    long writeIndex = 0;
    long modDepth = 0;
    long capacity = 0;  // length of the allocated array, >= size
};

// Multi-tap line written at a descending position: the early reflections'
// tap lines. A tap of k samples reads the sample written k steps earlier.
class delayline_f {
public:
    explicit delayline_f(float rate = 48000.0f) : sampleRate(rate) {}
    virtual ~delayline_f();
    delayline_f(const delayline_f&) = delete;
    delayline_f& operator=(const delayline_f&) = delete;

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual float getSampleRate() { return sampleRate; }
    // Zeroes the content but keeps position, so writes continue where they were.
    virtual void mute();
    virtual float process(float x) { return stepAndSwap(x); }
    virtual void setPrimeMode(bool on) { primeMode = on; }
    virtual bool getPrimeMode() { return primeMode; }
    // Milliseconds to samples at sampleRate, optionally raised to a prime.
    virtual long p_(float ms);

    // Keeps the newest samples that fit. n <= 0 and the current length leave
    // the line as it is. A length within the capacity is arranged in place,
    // without allocating.
    void setsize(long n);
    bool hasBuffer() const { return buffer != nullptr && size != 0; }

    // Inline write for the owners' loops: moves down one slot, stores x and
    // returns the slot, from which tap() reads.
    long push(float x)
    {
        const long slot = advance();
        buffer[slot] = x;
        return slot;
    }

    // Sample written k steps before the one at `slot` (0 <= k < size).
    float tap(long slot, long k) const
    {
        long at = slot + k;
        if (at >= size)
            at -= size;
        return buffer[at];
    }

    float* buffer = nullptr;
    float sampleRate;
    long size = 0;
    long position = 0;
    bool primeMode = false;
    long capacity = 0;  // length of the allocated array, >= size

private:
    // setsize within the capacity.
    void arrangeByAgeInPlace(long n);

    long advance()
    {
        const long old = position;
        position = old - 1;
        if (old <= 0)
            position += size;
        return position >= size ? position - size : position;
    }

    float stepAndSwap(float x)
    {
        const long slot = advance();
        const float y = buffer[slot];
        buffer[slot] = x;
        return y;
    }
};

}  // namespace hallverb
