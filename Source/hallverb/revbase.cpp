/*
 * Implements the shared base of the reverb models. The gain setters keep the dB and linear forms
 * in step and re-derive wet1/wet2 from wetr and width. Rate and room-factor changes go through the
 * virtual setFsFactors, which re-applies the pre-delay from its stored millisecond value and mutes
 * afterwards when muteOnChange is set. The length helpers truncate a scaled length, floor it at 1
 * and optionally hand it on for prime rounding.
 */
#include "hallverb/revbase.h"

#include <cmath>
#include <cstdio>

namespace hallverb {

namespace {

// ln(10) as the float nearest to it, widened: the dB values derived from
// linear gains are defined with this constant.
constexpr double kLn10 = 2.3025851249694824;

float decibelsToGain(float db)
{
    // Computed in double, then narrowed; for example -6 dB gives 10^-0.3, about 0.501.
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

// The dB value is informational only; a gain of exactly 0 keeps the
// neutral 1.0 rather than storing -infinity.
float gainToDecibels(float gain)
{
    if (gain == 0.0f)
        return 1.0f;
    return static_cast<float>(20.0 * std::log(static_cast<double>(gain)) / kLn10);
}

}  // namespace

revbase_f::revbase_f()
{
    // Runs while width still holds its default 1.0, so update_wet here gives wet1 = 1 and wet2 = 0
    // before setwidth repeats it.
    revbase_f::setwetr(1.0f);
    setdryr(1.0f);
    setwidth(1.0f);
    primeMode = true;
    muteOnChange = false;
    sampleRate = 48000.0f;
    rsFactor = 1.0f;
    // sampleRate must already be set, since preDelaySamples reads it; 0 ms leaves the pre-delay
    // lines unsized.
    setPreDelay(0.0f);
    setReverbType(0);
}

revbase_f::~revbase_f() = default;

// ------------------------------------------------------- rates and factors

void revbase_f::setSampleRate(float fs)
{
    // Written as a negated comparison so NaN is rejected along with zero and negatives.
    if (!(fs > 0.0f))
        return;
    sampleRate = fs;
    setFsFactors();
    if (muteOnChange)
        mute();
}

float revbase_f::getSampleRate()
{
    return sampleRate;
}

float revbase_f::getTotalSampleRate()
{
    return getSampleRate();
}

void revbase_f::setRSFactor(float factor)
{
    if (!(factor > 0.0f))
        return;
    rsFactor = factor;
    setFsFactors();
    if (muteOnChange)
        mute();
}

float revbase_f::getRSFactor()
{
    return rsFactor;
}

float revbase_f::getTotalFactorFs()
{
    return getSampleRate() * getRSFactor();
}

void revbase_f::setFsFactors()
{
    // Converts the stored millisecond value at the new rate: 10 ms is 480 samples at 48000 and 441
    // at 44100, with no drift across repeated rate changes.
    setPreDelay(getPreDelay());
}

void revbase_f::setReverbType(std::uint32_t type)
{
    reverbType = type;
}

std::uint32_t revbase_f::getReverbType()
{
    return reverbType;
}

// --------------------------------------------------------------- pre-delay

void revbase_f::setInitialDelay(long samples)
{
    // Derives the millisecond figure from the samples, e.g. 480 samples at 48000 gives 10 ms; a
    // negative count gives a negative value.
    preDelay = static_cast<float>(samples) * 1000.0f / sampleRate;
    applyInitialDelay(samples);
}

void revbase_f::applyInitialDelay(long samples)
{
    initialDelay = samples;
    // A change of sign sizes only the lines of the new sign; the other pair keeps its earlier
    // length.
    if (samples > 0) {
        delayWetL.setsize(samples);
        delayWetR.setsize(samples);
    } else if (samples < 0) {
        delayDryL.setsize(-samples);
        delayDryR.setsize(-samples);
    }
    // 0 leaves the lines as they are, lengths included.
}

long revbase_f::getInitialDelay()
{
    return initialDelay;
}

void revbase_f::setPreDelay(float ms)
{
    preDelay = ms;
    applyInitialDelay(preDelaySamples(ms));
}

long revbase_f::preDelaySamples(float ms) const
{
    const float product = ms * sampleRate;
    // The product is rounded in float, then divided in double and truncated toward zero, so 0.5
    // sample or less is lost.
    return static_cast<long>(static_cast<double>(product) / 1000.0);
}

void revbase_f::reservePreDelay(float maxMs)
{
    const long samples = preDelaySamples(maxMs);
    delayWetL.reserve(samples);
    delayWetR.reserve(samples);
}

void revbase_f::reserveRoom(float largestFactor)
{
    const float current = getRSFactor();
    if (!(largestFactor > current))
        return;  // already sized for a room at least this large
    // The first call sizes every line for the larger room through setFsFactors; the second returns
    // to the current layout. Each call also mutes when muteOnChange is on.
    setRSFactor(largestFactor);
    setRSFactor(current);
}

float revbase_f::getPreDelay()
{
    return preDelay;
}

long revbase_f::getLatency()
{
    return 0;
}

void revbase_f::mute()
{
    delayDryL.mute();
    delayDryR.mute();
    delayWetL.mute();
    delayWetR.mute();
}

// ------------------------------------------------------------------- gains

void revbase_f::setwet(float db)
{
    wet = db;
    wetr = decibelsToGain(db);
    update_wet();
}

float revbase_f::getwet()
{
    return wet;
}

void revbase_f::setwetr(float gain)
{
    wetr = gain;
    wet = gainToDecibels(gain);
    update_wet();
}

float revbase_f::getwetr()
{
    return wetr;
}

void revbase_f::setdry(float db)
{
    dry = db;
    dryr = decibelsToGain(db);
}

float revbase_f::getdry()
{
    return dry;
}

void revbase_f::setdryr(float gain)
{
    dryr = gain;
    dry = gainToDecibels(gain);
}

float revbase_f::getdryr()
{
    return dryr;
}

void revbase_f::setwidth(float w)
{
    width = w;
    update_wet();
}

float revbase_f::getwidth()
{
    return width;
}

void revbase_f::update_wet()
{
    // A width of 1 gives wet1 = wetr and wet2 = 0. A width of 0 gives both wetr / 2.
    wet1 = wetr * (width * 0.5f + 0.5f);
    wet2 = wetr * ((1.0f - width) * 0.5f);
}

// ------------------------------------------------------------------- flags

void revbase_f::setPrimeMode(bool on)
{
    primeMode = on;
}

bool revbase_f::getPrimeMode()
{
    return primeMode;
}

void revbase_f::setMuteOnChange(bool on)
{
    muteOnChange = on;
}

bool revbase_f::getMuteOnChange()
{
    return muteOnChange;
}

void revbase_f::printconfig()
{
    std::fprintf(stderr, "*** revbase config ***\n");
    std::fprintf(stderr, "Fs = %f[Hz]\n", static_cast<double>(sampleRate));
    std::fprintf(stderr, "Wet %f Dry %f Width %f\n", static_cast<double>(wetr), static_cast<double>(dryr),
                 static_cast<double>(width));
}

// ------------------------------------------------------- length conversion

float revbase_f::limFs2(float f)
{
    if (f < 0.0f)
        f = 0.0f;
    // At 44100 Hz the limit is 21609 Hz.
    const float limit = getTotalSampleRate() * kFrequencyLimitFraction;
    return f > limit ? limit : f;
}

long revbase_f::f_(long x, float factor)
{
    return f_(static_cast<float>(x), factor);
}

long revbase_f::f_(float x, float factor)
{
    const long n = static_cast<long>(x * factor);
    // Truncates toward zero, so 0, 1 and negative results all become 1; for example 100 with
    // factor 1.5 gives 150.
    return n < 2 ? 1 : n;
}

long revbase_f::p_(long x, float factor)
{
    return p_(static_cast<float>(x), factor);
}

long revbase_f::p_(float x, float factor)
{
    const long n = f_(x, factor);
    // The floored length goes to nextPrimeLength only when primeMode is on.
    return getPrimeMode() ? nextPrimeLength(n) : n;
}

}  // namespace hallverb
