#include "hallverb/earlyref.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "hallverb/earlyref_patterns.h"
#include "hallverb/early_lanes.h"
#include "hallverb/kernel_path.h"
#include "hallverb/lanes.h"

namespace hallverb {

namespace {

// Extra room behind the longest tap, so its truncated offset stays in range.
constexpr float kTapLineSpare = 10.0f;

// The cross delays are 0.3 ms when the engine is built and 0.2 ms after every
// later rate or size change. Both values are part of the product's sound.
constexpr float kCrossDelayAtConstructionMs = 0.3f;
constexpr float kCrossDelayMs = 0.2f;

// Output band limits. They are designed once, for this rate, and follow the
// running rate in proportion: the product's sound at other rates relies on it.
constexpr float kOutputFilterDesignRate = 48000.0f;
constexpr float kLowpassHz = 20000.0f;
constexpr float kHighpassHz = 4.0f;

std::unique_ptr<float[]> allocateTaps(long count)
{
    return std::unique_ptr<float[]>(new float[count]());
}

// Seconds to (unrounded) samples; the loop truncates per read.
void scaleDelays(const float* seconds, float* samples, long count, float factorFs)
{
    for (long i = 0; i < count; ++i)
        samples[i] = factorFs * seconds[i];
}

long tapLineLength(const float* delaySamples, long count)
{
    if (count <= 0)
        return static_cast<long>(kTapLineSpare);
    float longest = 0.0f;
    for (long i = 0; i < count; ++i)
        longest = std::max(longest, delaySamples[i]);
    return static_cast<long>(longest + kTapLineSpare);
}

// A tap delay truncated to whole samples, as every read uses it.
inline long tapOffset(float delaySamples)
{
    return static_cast<long>(delaySamples);
}

// Truncates per read: for patterns longer than the precomputed tables.
struct TruncatingTaps {
    const float* delays;
    long operator[](long k) const { return tapOffset(delays[k]); }
};

// Weighted sum of the taps, in ascending order from an initial 0.
template <class Offsets>
inline float sumTaps(const delayline_f& line, long slot, const float* gains, const Offsets& offsets, long count)
{
    float sum = 0.0f;
    for (long k = 0; k < count; ++k)
        sum = sum + gains[k] * line.tap(slot, offsets[k]);
    return sum;
}

}  // namespace

earlyref_f::earlyref_f()
{
    revbase_f::setdryr(0.8f);
    setwetr(0.5f);
    setwidth(0.2f);
    sizeCrossDelays(kCrossDelayAtConstructionMs);
    crossApFreq = 750.0f;
    crossApBandwidth = 4.0f;
    outApFreq = 150.0f;
    outApBandwidth = 4.0f;
    designAllpasses();
    presetNo = 0;
    loadReflection(preset0_delayL, preset0_gainL, preset0_delayR, preset0_gainR, 18, 18);
    designOutputFilters();
    mute();
}

earlyref_f::~earlyref_f() = default;

void earlyref_f::sizeCrossDelays(float milliseconds)
{
    crossDelaySamples = static_cast<long>(sampleRate * milliseconds / 1000.0f);
    crossDelayR.setsize(crossDelaySamples);
    crossDelayL.setsize(crossDelaySamples);
}

void earlyref_f::designAllpasses()
{
    crossApL.setAllpass(crossApFreq, crossApBandwidth, sampleRate);
    crossApR.setAllpass(crossApFreq, crossApBandwidth, sampleRate);
    outApL.setAllpass(outApFreq, outApBandwidth, sampleRate);
    outApR.setAllpass(outApFreq, outApBandwidth, sampleRate);
}

void earlyref_f::designOutputFilters()
{
    const float nyquist = kOutputFilterDesignRate * 0.5f;
    lowpassFreq = std::min(kLowpassHz, nyquist);
    highpassFreq = std::min(kHighpassHz, nyquist);
    lowpassL.setLPF(lowpassFreq, kOutputFilterDesignRate);
    lowpassR.setLPF(lowpassFreq, kOutputFilterDesignRate);
    highpassL.setHPF(highpassFreq, kOutputFilterDesignRate);
    highpassR.setHPF(highpassFreq, kOutputFilterDesignRate);
}

void earlyref_f::setFsFactors()
{
    revbase_f::setFsFactors();
    sizeCrossDelays(kCrossDelayMs);
    designAllpasses();
    const tap_pattern pattern = resolveTapPattern(presetNo);
    presetNo = pattern.number;
    loadReflection(pattern.delayL, pattern.gainL, pattern.delayR, pattern.gainR, pattern.tapsL, pattern.tapsR);
}

void earlyref_f::mute()
{
    revbase_f::mute();
    tapLineL.mute();
    tapLineR.mute();
    crossDelayL.mute();
    crossDelayR.mute();
    crossApL.mute();
    outApL.mute();
    crossApR.mute();
    outApR.mute();
}

void earlyref_f::clear()
{
    mute();
    lowpassL.mute();
    lowpassR.mute();
    highpassL.mute();
    highpassR.mute();
}

void earlyref_f::releasePattern()
{
    tapsL = 0;
    tapsR = 0;
    gainL.reset();
    gainR.reset();
    delayL.reset();
    delayR.reset();
    tapCapacityL = 0;
    tapCapacityR = 0;
}

void earlyref_f::loadReflection(const float* delaySecL, const float* tapGainL, const float* delaySecR,
                                const float* tapGainR, long countL, long countR)
{
    // Empty first: whatever fails below, processreplace must never read a
    // pattern that is half installed or longer than its tap lines.
    tapsL = 0;
    tapsR = 0;
    countL = std::max(countL, 0L);
    countR = std::max(countR, 0L);

    // A pattern that fits the arrays the engine has (every room change loads
    // the same pattern again) is written into them: no allocation.
    try {
        makeTapRoom(gainL, delayL, tapCapacityL, countL);
        makeTapRoom(gainR, delayR, tapCapacityR, countR);
    } catch (const std::bad_alloc&) {
        releasePattern();
        std::fprintf(stderr, "earlyref::loadReflection() bad_alloc\n");
        throw;
    }

    const float factorFs = getTotalFactorFs();
    std::copy(tapGainL, tapGainL + countL, gainL.get());
    std::copy(tapGainR, tapGainR + countR, gainR.get());
    scaleDelays(delaySecL, delayL.get(), countL, factorFs);
    scaleDelays(delaySecR, delayR.get(), countR, factorFs);

    tapLineL.setsize(tapLineLength(delayL.get(), countL));
    tapLineR.setsize(tapLineLength(delayR.get(), countR));

    tapsL = countL;
    tapsR = countR;
    precomputeTapOffsets();
    mute();
}

void earlyref_f::precomputeTapOffsets()
{
    static_assert(kMaxPrecomputedTaps <= kMaxLaneTaps, "the lanes take every precomputed pattern");
    tapOffsetsFitGroups = false;
    tapRunL.room = 0;
    tapRunR.room = 0;
    if (tapsL > kMaxPrecomputedTaps || tapsR > kMaxPrecomputedTaps)
        return;
    for (long k = 0; k < tapsL; ++k)
        tapOffsetsL[k] = tapOffset(delayL[k]);
    for (long k = 0; k < tapsR; ++k)
        tapOffsetsR[k] = tapOffset(delayR[k]);
    tapOffsetsFitGroups = tapsFitGroups(tapOffsetsL, tapsL, tapLineL) && tapsFitGroups(tapOffsetsR, tapsR, tapLineR);
}

void earlyref_f::makeTapRoom(std::unique_ptr<float[]>& gains, std::unique_ptr<float[]>& delays, long& capacity,
                             long count)
{
    if (gains != nullptr && delays != nullptr && count <= capacity)
        return;
    // Both arrays or neither: a failure leaves the side as it was.
    std::unique_ptr<float[]> newGains = allocateTaps(count);
    std::unique_ptr<float[]> newDelays = allocateTaps(count);
    gains = std::move(newGains);
    delays = std::move(newDelays);
    capacity = count;
}

void earlyref_f::processreplace(const float* inL, const float* inR, float* outL, float* outR, long count)
{
    if (count <= 0 || tapsL == 0 || tapsR == 0)
        return;

    if (tapsL > kMaxPrecomputedTaps || tapsR > kMaxPrecomputedTaps) {
        processPattern(inL, inR, outL, outR, count, TruncatingTaps{delayL.get()}, TruncatingTaps{delayR.get()});
        return;
    }

#if defined(HALLVERB_LANES)
    if (tapOffsetsFitGroups && activeKernelPath() != KernelPath::scalar) {
        processLanes(inL, inR, outL, outR, count, tapOffsetsL, tapOffsetsR);
        return;
    }
#endif
    processPattern(inL, inR, outL, outR, count, tapOffsetsL, tapOffsetsR);
}

// The longest tap must leave the line room for a whole group of writes ahead
// of it, which loadReflection's spare length always does.
bool earlyref_f::tapsFitGroups(const long* offsets, long taps, const delayline_f& line)
{
    for (long k = 0; k < taps; ++k) {
        if (offsets[k] < 0 || offsets[k] > line.size - kTapGroup)
            return false;
    }
    return true;
}

EarlyLaneState earlyref_f::laneState()
{
    return {{delayDryL, delayDryR, delayWetL, delayWetR, dryr, wet1, wet2},
            tapLineL,
            tapLineR,
            gainL.get(),
            gainR.get(),
            tapsL,
            tapsR,
            tapRunL,
            tapRunR,
            crossDelaySamples,
            crossDelayL,
            crossDelayR,
            crossApL,
            outApL,
            crossApR,
            outApR,
            lowpassL,
            lowpassR,
            highpassL,
            highpassR};
}

void earlyref_f::processLanes(const float* inL, const float* inR, float* outL, float* outR, long count,
                              const long* offsetsL, const long* offsetsR)
{
#if defined(HALLVERB_LANES)
    EarlyLaneState state = laneState();
#endif
#if defined(HALLVERB_LANES_AVX2) || defined(HALLVERB_LANES_AVX512)
    const KernelPath path = activeKernelPath();
#endif
#if defined(HALLVERB_LANES_AVX512)
    if (path == KernelPath::avx512) {
        avx512::runEarlyLanes(state, inL, inR, outL, outR, count, offsetsL, offsetsR);
        return;
    }
#endif
#if defined(HALLVERB_LANES_AVX2)
    if (path == KernelPath::avx2) {
        avx2::runEarlyLanes(state, inL, inR, outL, outR, count, offsetsL, offsetsR);
        return;
    }
#endif
#if defined(HALLVERB_LANES)
    sse2::runEarlyLanes(state, inL, inR, outL, outR, count, offsetsL, offsetsR);
#else
    processPattern(inL, inR, outL, outR, count, offsetsL, offsetsR);
#endif
}

template <class Offsets>
void earlyref_f::processPattern(const float* inL, const float* inR, float* outL, float* outR, long count,
                                const Offsets& offsetsL, const Offsets& offsetsR)
{
    const float* const gL = gainL.get();
    const float* const gR = gainR.get();

    for (long i = 0; i < count; ++i) {
        const float dryL = throughIfPresent(delayDryL, inL[i]);
        const float dryR = throughIfPresent(delayDryR, inR[i]);

        const long slotL = tapLineL.push(inL[i]);
        const long slotR = tapLineR.push(inR[i]);
        float reflL = sumTaps(tapLineL, slotL, gL, offsetsL, tapsL);
        float reflR = sumTaps(tapLineR, slotR, gR, offsetsR, tapsR);
        reflL = throughIfPresent(delayWetL, reflL);
        reflR = throughIfPresent(delayWetR, reflR);

        // Each side hears the other side's input and reflections late and
        // phase-smeared, which widens the image without a comb-like echo.
        float fromRight = inR[i] + reflR;
        if (crossDelaySamples != 0)
            fromRight = crossDelayR.process(fromRight);
        fromRight = crossApL.process(fromRight);
        float fromLeft = reflL + inL[i];
        if (crossDelaySamples != 0)
            fromLeft = crossDelayL.process(fromLeft);
        fromLeft = crossApR.process(fromLeft);

        float wetL = outApL.process(steps::wetMix(reflL, wet1, fromRight, wet2));
        wetL = lowpassL.process(highpassL.process(wetL));
        float wetR = outApR.process(steps::wetMix(reflR, wet1, fromLeft, wet2));
        wetR = lowpassR.process(highpassR.process(wetR));

        outL[i] = steps::dryPlusWet(dryL, dryr, wetL);
        outR[i] = steps::dryPlusWet(dryR, dryr, wetR);
    }
}

}  // namespace hallverb
