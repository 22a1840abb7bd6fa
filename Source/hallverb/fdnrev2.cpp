#include "hallverb/fdnrev2.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hallverb {

namespace {

// ln(10) as the float nearest to it, widened, as the dB conversions of the
// engine define it.
constexpr double kLn10 = 2.3025851249694824;

// The selector value that runs the plain network instead of this model.
constexpr std::uint32_t kPlainNetworkType = 40;

// Shelf gain in dB that turns a band's decay from T into T x factor, given
// the line's per-pass loss exponent -3 N / D: the extra per-pass loss is
// -60 dB x N (1 - factor) / (D x factor).
float decayShelfGainDb(float lossExponent, float factor)
{
    const float bandExponent = lossExponent / factor;
    const float perPassGain = std::pow(10.0f, (1.0f - factor) * bandExponent);
    return static_cast<float>(20.0 * std::log(static_cast<double>(perPassGain)) / kLn10);
}

// Shelf corners stay between the engine's lowest corner (never below 1 Hz)
// and its frequency limit, whatever the stored crossover.
float shelfCorner(float crossover, float fs)
{
    const float lowest = std::max(1.0f, fs * revbase_f::kLowestCornerFraction);
    return crossover < lowest ? lowest : std::min(fs * revbase_f::kFrequencyLimitFraction, crossover);
}

// Line reads of this model: as the plain network, except that line 7 moves
// with +l, in step with line 5 rather than against it. Used with the
// modulation values and with the read offsets worked out from them.
template <class Values, class T>
void lineModulation(const Values& m, T (&mod)[fdnrev_f::kLines])
{
    mod[0] = m.plusL;
    mod[1] = m.plusE;
    mod[2] = m.minusL;
    mod[3] = m.minusE;
    mod[4] = m.minusE;
    mod[5] = m.plusL;
    mod[6] = m.minusE;
    mod[7] = m.plusL;
}

// The depth every line of the set shares, if they all share one.
template <class Line, int N>
bool commonDepth(const Line (&lines)[N], float& depth)
{
    depth = lines[0].modDepthF;
    for (const Line& l : lines) {
        if (!(l.modDepthF == depth))
            return false;
    }
    return true;
}

#if defined(__SSE2__)
// flushToZero on four lanes: subnormals, infinities and NaNs become +0, every
// other value (zeros of either sign included) passes bit for bit.
inline __m128 flushToZero4(__m128 x)
{
    const __m128i bits = _mm_castps_si128(x);
    const __m128i exponent = _mm_and_si128(bits, _mm_set1_epi32(0x7F800000));
    const __m128i mantissa = _mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF));
    const __m128i zeroExponent = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
    const __m128i zeroMantissa = _mm_cmpeq_epi32(mantissa, _mm_setzero_si128());
    const __m128i subnormal = _mm_andnot_si128(zeroMantissa, zeroExponent);
    const __m128i notFinite = _mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7F800000));
    return _mm_castsi128_ps(_mm_andnot_si128(_mm_or_si128(subnormal, notFinite), bits));
}

// The eight lines' sections of one kind (all high shelves or all low
// shelves) as two groups of four lanes. Each lane runs biquadsec_f::process
// with the same products and sums in the same order; the sections' own
// members stay the record and get their state back at the end of a run.
class SectionBank {
public:
    explicit SectionBank(const biquadsec_f (&s)[fdnrev_f::kLines])
    {
        for (int g = 0; g < 2; ++g) {
            const biquadsec_f* q = s + 4 * g;
            b0[g] = _mm_setr_ps(q[0].b0, q[1].b0, q[2].b0, q[3].b0);
            b1[g] = _mm_setr_ps(q[0].b1, q[1].b1, q[2].b1, q[3].b1);
            b2[g] = _mm_setr_ps(q[0].b2, q[1].b2, q[2].b2, q[3].b2);
            a1[g] = _mm_setr_ps(q[0].a1, q[1].a1, q[2].a1, q[3].a1);
            a2[g] = _mm_setr_ps(q[0].a2, q[1].a2, q[2].a2, q[3].a2);
            x1[g] = _mm_setr_ps(q[0].x1, q[1].x1, q[2].x1, q[3].x1);
            x2[g] = _mm_setr_ps(q[0].x2, q[1].x2, q[2].x2, q[3].x2);
            y1[g] = _mm_setr_ps(q[0].y1, q[1].y1, q[2].y1, q[3].y1);
            y2[g] = _mm_setr_ps(q[0].y2, q[1].y2, q[2].y2, q[3].y2);
        }
    }

    void storeState(biquadsec_f (&s)[fdnrev_f::kLines]) const
    {
        for (int g = 0; g < 2; ++g) {
            alignas(16) float v[4][4];
            _mm_store_ps(v[0], x1[g]);
            _mm_store_ps(v[1], x2[g]);
            _mm_store_ps(v[2], y1[g]);
            _mm_store_ps(v[3], y2[g]);
            for (int lane = 0; lane < 4; ++lane) {
                biquadsec_f& q = s[4 * g + lane];
                q.x1 = v[0][lane];
                q.x2 = v[1][lane];
                q.y1 = v[2][lane];
                q.y2 = v[3][lane];
            }
        }
    }

    void process(float (&v)[fdnrev_f::kLines])
    {
        for (int g = 0; g < 2; ++g) {
            const __m128 x = _mm_loadu_ps(v + 4 * g);
            __m128 t = _mm_mul_ps(b0[g], x);
            t = _mm_add_ps(t, _mm_mul_ps(b1[g], x1[g]));
            t = _mm_add_ps(t, _mm_mul_ps(b2[g], x2[g]));
            t = _mm_sub_ps(t, _mm_mul_ps(a1[g], y1[g]));
            t = _mm_sub_ps(t, _mm_mul_ps(a2[g], y2[g]));
            const __m128 y = flushToZero4(t);
            x2[g] = x1[g];
            x1[g] = x;
            y2[g] = y1[g];
            y1[g] = y;
            _mm_storeu_ps(v + 4 * g, y);
        }
    }

private:
    __m128 b0[2], b1[2], b2[2], a1[2], a2[2];
    __m128 x1[2], x2[2], y1[2], y2[2];
};
#else
// Without SSE2 the bank steps the sections themselves, in place.
class SectionBank {
public:
    explicit SectionBank(biquadsec_f (&s)[fdnrev_f::kLines]) : sections(s) {}
    void storeState(biquadsec_f (&)[fdnrev_f::kLines]) const {}
    void process(float (&v)[fdnrev_f::kLines])
    {
        for (int k = 0; k < fdnrev_f::kLines; ++k)
            v[k] = sections[k].process(v[k]);
    }

private:
    biquadsec_f (&sections)[fdnrev_f::kLines];
};
#endif

}  // namespace

fdnrev2_f::fdnrev2_f()
{
    // The plain network's constructor has already sized everything as that
    // class; this pass adds the diffusers, shelves and wander stage.
    rt60 = 2.0f;
    // The wander memories never run their damped feedback; these are the
    // neutral settings it would have.
    wanderL.dampGain = 1.0f;
    wanderR.dampGain = 1.0f;
    setFsFactors();
}

fdnrev2_f::~fdnrev2_f() = default;

// ------------------------------------------------------------ configuration

void fdnrev2_f::setFsFactors()
{
    fdnrev_f::setFsFactors();
    sizeDiffusers();
    setrt60(rt60);
    lowXoverFreq = limFs2(lowXoverFreq);
    setrt60(rt60);
    setloopdamp(highXoverFreq);
    setidiffusion1(idiffusion1);
    setwander(wanderDelay);
    setmodrate(wanderRate);
}

void fdnrev2_f::sizeDiffusers()
{
    // Lengths follow the room; the modulation range only the sample rate.
    const float lengthRatio = getTotalFactorFs() / kDiffuserReferenceRate;
    const float rangeRatio = getTotalSampleRate() / kDiffuserReferenceRate;
    for (int i = 0; i < kDiffusers; ++i) {
        diffL[i].setsize(p_(iAllpassLCo[i], lengthRatio), p_(10, rangeRatio));
        diffR[i].setsize(p_(iAllpassRCo[i], lengthRatio), p_(10, rangeRatio));
    }
}

void fdnrev2_f::setrt60(float seconds)
{
    fdnrev_f::setrt60(seconds);
    designShelves(seconds);
}

void fdnrev2_f::designShelves(float seconds)
{
    const float fs = getTotalSampleRate();
    const float decaySamples = decaySamplesFor(seconds, fs);
    const float lowCorner = shelfCorner(lowXoverFreq, fs);
    const float highCorner = shelfCorner(highXoverFreq, fs);
    // With no decay time the loss exponents are meaningless (the gains would
    // overflow to infinities); the lines are silent anyway, so stay flat.
    const bool decays = seconds > 0.0f;
    for (int k = 0; k < kLines; ++k) {
        const float exponent = passLossExponent(k, decaySamples);
        const float lowGain = decays ? decayShelfGainDb(exponent, lowDecayFactor) : 0.0f;
        const float highGain = decays ? decayShelfGainDb(exponent, highDecayFactor) : 0.0f;
        lowShelf[k].setLowShelf(lowCorner, lowGain, fs);
        highShelf[k].setHighShelf(highCorner, highGain, fs);
    }
}

void fdnrev2_f::setloopdamp(float hz)
{
    fdnrev_f::setloopdamp(hz);
    highXoverFreq = limFs2(hz);
    setrt60(rt60);
}

void fdnrev2_f::setidiffusion1(float amount)
{
    idiffusion1 = amount;
    for (int i = 0; i < kDiffusers; ++i) {
        diffL[i].setCoefficient(-amount);
        diffR[i].setCoefficient(-amount);
    }
}

void fdnrev2_f::setdamplofreq(float hz)
{
    lowXoverFreq = limFs2(hz);
    setrt60(rt60);
}

void fdnrev2_f::setdamplomult(float factor)
{
    lowDecayFactor = factor;
    setrt60(rt60);
}

void fdnrev2_f::setdamphimult(float factor)
{
    highDecayFactor = factor;
    setrt60(rt60);
}

void fdnrev2_f::setmodrate(float hz)
{
    wanderRate = limFs2(hz);
    const float fs = getTotalSampleRate();
    wanderLfo.setFrequency(wanderRate, fs);
    wanderSmooth.setLPF(wanderRate, fs);
}

void fdnrev2_f::setwander(float ms)
{
    wanderDelay = std::max(0.0f, ms);
    const long length = wanderSamples(wanderDelay);
    wanderL.setsize(length);
    wanderR.setsize(length);
}

long fdnrev2_f::wanderSamples(float ms)
{
    const float samplesPerMs = static_cast<float>(static_cast<double>(getTotalSampleRate()) * 0.001);
    return p_(std::max(0.0f, ms), samplesPerMs);
}

void fdnrev2_f::reserveWander(float maxMs)
{
    // Lengths grow with the time (the prime rounding too), so the longest
    // time gives the longest line.
    const long length = wanderSamples(maxMs);
    wanderL.reserve(length);
    wanderR.reserve(length);
}

void fdnrev2_f::setmoddepth(float depth)
{
    const float depthInUse = depth == 0.0f ? 0.001f : depth;
    wanderDepth = depthInUse;
    lfoDepth = depthInUse;
}

void fdnrev2_f::mute()
{
    fdnrev_f::mute();
    for (int k = 0; k < kLines; ++k) {
        lowShelf[k].mute();
        highShelf[k].mute();
    }
    for (int i = 0; i < kDiffusers; ++i) {
        diffL[i].mute();
        diffR[i].mute();
    }
    wanderLfo.mute();
    wanderSmooth.mute();
    wanderL.mute();
    wanderR.mute();
}

// --------------------------------------------------------------- processing

void fdnrev2_f::processreplace(const float* inL, const float* inR, float* outL, float* outR, long count)
{
    if (reverbType == kPlainNetworkType) {
        fdnrev_f::processreplace(inL, inR, outL, outR, count);
        return;
    }

    // The diffusers share one modulation depth, and so do the loop allpasses
    // and the lines (the ranges follow the rate, not the room), so each sample
    // needs a read offset per oscillator value and depth rather than one per
    // read. A line shortened below its range has its own depth and takes the
    // general loop.
    float diffDepth = 0.0f;
    float diffDepthR = 0.0f;
    float loopDepth = 0.0f;
    float lineDepth = 0.0f;
    if (commonDepth(diffL, diffDepth) && commonDepth(diffR, diffDepthR) && diffDepth == diffDepthR
        && commonDepth(loopAp, loopDepth) && commonDepth(line, lineDepth) && loopDepth == lineDepth)
        processSharedDepths(inL, inR, outL, outR, count, diffDepth, lineDepth);
    else
        processEachDepth(inL, inR, outL, outR, count);

    recoverInputBlockers();
}

// The general loop: every read works out its own offset.
void fdnrev2_f::processEachDepth(const float* inL, const float* inR, float* outL, float* outR, long count)
{
    for (long i = 0; i < count; ++i) {
        const Modulation m = stepOscillators();
        const float a = dcL.process(inL[i]);
        const float b = dcR.process(inR[i]);
        const float diffusedL = diffuse(diffL, a, m.minusE, m.plusE);
        const float diffusedR = diffuse(diffR, b, m.plusL, m.minusL);

        float v[kLines];
        float mod[kLines];
        feedLines(diffusedL, diffusedR, v);
        loopAllpassModulation(m, mod);
        for (int k = 0; k < kLines; ++k)
            v[k] = loopAp[k].process(lowShelf[k].process(highShelf[k].process(v[k])), mod[k]);

        hadamard(v);
        lineModulation(m, mod);
        for (int j = 0; j < kLines; ++j)
            line[j].process(v[j], mod[j]);

        wanderAndMix(v, inL[i], inR[i], outL[i], outR[i]);
    }
}

// The wander stage on four rows of the mixed lines each side, the output band
// limits and the dry/wet mix: the end of every sample, whichever loop runs.
void fdnrev2_f::wanderAndMix(const float* v, float dryL, float dryR, float& outL, float& outR)
{
    const float sweep = wanderSmooth.process(wanderLfo.process(wanderDepth));
    const float inputL = wanderScale(((v[2] + (v[0] - v[1])) - v[3]));
    const float inputR = wanderScale((((v[4] + v[5]) - v[6]) - v[7]));
    const float wetL = bandLimitLeft(feedForwardComb(wanderL, inputL, sweep));
    const float wetR = bandLimitRight(feedForwardComb(wanderR, inputR, -sweep));
    mixOutputs(dryL, dryR, wetL, wetR, outL, outR);
}

// The loop above with each read offset computed once per sample and depth,
// and the lines' shelves stepped side by side (each line's sections are its
// own, so running all high shelves, then all low shelves, then the allpasses
// computes every value as before): the same reads, writes and arithmetic.
void fdnrev2_f::processSharedDepths(const float* inL, const float* inR, float* outL, float* outR, long count,
                                    float diffDepth, float lineDepth)
{
    SectionBank highShelves(highShelf);
    SectionBank lowShelves(lowShelf);

    for (long i = 0; i < count; ++i) {
        const Modulation m = stepOscillators();
        const float a = dcL.process(inL[i]);
        const float b = dcR.process(inR[i]);
        const ModulatedOffsets diffAt(diffDepth, m);
        const float diffusedL = diffuseAt(diffL, a, diffAt.minusE, diffAt.plusE);
        const float diffusedR = diffuseAt(diffR, b, diffAt.plusL, diffAt.minusL);

        float v[kLines];
        ModulatedOffset at[kLines];
        const ModulatedOffsets lineAt(lineDepth, m);
        feedLines(diffusedL, diffusedR, v);
        loopAllpassModulation(lineAt, at);
        highShelves.process(v);
        lowShelves.process(v);
        for (int k = 0; k < kLines; ++k)
            v[k] = loopAp[k].processAt(v[k], at[k]);

        hadamard(v);
        lineModulation(lineAt, at);
        for (int j = 0; j < kLines; ++j)
            line[j].processAt(v[j], at[j]);

        wanderAndMix(v, inL[i], inR[i], outL[i], outR[i]);
    }

    highShelves.storeState(highShelf);
    lowShelves.storeState(lowShelf);
}

}  // namespace hallverb
