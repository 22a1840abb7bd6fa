#include "hallverb/fdnrev2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "hallverb/kernel_path.h"
#include "hallverb/lanes.h"
#include "hallverb/late_lanes.h"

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

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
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

template <int N, class Line>
void layOut(LaneRings<N>& rings, Line* const (&lines)[N])
{
    for (int s = 0; s < LaneRings<N>::kLanes; ++s) {
        const bool line = s < N;
        rings.buffer[s] = line ? lines[s]->buffer : nullptr;
        rings.size[s] = line ? static_cast<std::int32_t>(lines[s]->size) : LaneRings<N>::kPaddingSize;
        rings.read[s] = line ? static_cast<std::int32_t>(lines[s]->readIndex) : 0;
        rings.write[s] = line ? static_cast<std::int32_t>(lines[s]->writeIndex) : 0;
        rings.lastOut[s] = line ? lines[s]->lastOut : 0.0f;
    }
}

template <int N, class Line>
void settle(const LaneRings<N>& rings, Line* const (&lines)[N])
{
    for (int s = 0; s < N; ++s) {
        lines[s]->readIndex = rings.read[s];
        lines[s]->writeIndex = rings.write[s];
        lines[s]->lastOut = rings.lastOut[s];
    }
}

// A field of the shelves and the row of the record that holds it in lanes.
struct SectionField {
    float biquadsec_f::*section;
    float (LaneSections::*lanes)[fdnrev_f::kLines];
};

constexpr SectionField kShelfCoefficients[] = {{&biquadsec_f::b0, &LaneSections::b0},
                                               {&biquadsec_f::b1, &LaneSections::b1},
                                               {&biquadsec_f::b2, &LaneSections::b2},
                                               {&biquadsec_f::a1, &LaneSections::a1},
                                               {&biquadsec_f::a2, &LaneSections::a2}};
constexpr SectionField kShelfState[] = {{&biquadsec_f::x1, &LaneSections::x1},
                                        {&biquadsec_f::x2, &LaneSections::x2},
                                        {&biquadsec_f::y1, &LaneSections::y1},
                                        {&biquadsec_f::y2, &LaneSections::y2}};

template <std::size_t F>
void layOut(const biquadsec_f (&sections)[fdnrev_f::kLines], LaneSections& lanes, const SectionField (&fields)[F])
{
    for (const SectionField& field : fields) {
        for (int k = 0; k < fdnrev_f::kLines; ++k)
            (lanes.*field.lanes)[k] = sections[k].*field.section;
    }
}

template <std::size_t F>
void settle(const LaneSections& lanes, biquadsec_f (&sections)[fdnrev_f::kLines], const SectionField (&fields)[F])
{
    for (const SectionField& field : fields) {
        for (int k = 0; k < fdnrev_f::kLines; ++k)
            sections[k].*field.section = (lanes.*field.lanes)[k];
    }
}

template <int N, class Line>
void pointTo(Line (&lines)[N], Line* (&to)[N])
{
    for (int k = 0; k < N; ++k)
        to[k] = &lines[k];
}

constexpr int kDiffusers = fdnrev2_f::kDiffusers;

void diffuserSlots(allpassm_f (&diffL)[kDiffusers], allpassm_f (&diffR)[kDiffusers],
                   allpassm_f* (&slots)[2 * kDiffusers])
{
    for (int k = 0; k < kDiffusers; ++k) {
        slots[k] = &diffL[k];
        slots[kDiffusers + k] = &diffR[k];
    }
}

void settleDiffusers(LateLaneRings& rings, allpassm_f (&diffL)[kDiffusers], allpassm_f (&diffR)[kDiffusers])
{
    if (!rings.diffusersCurrent)
        return;
    allpassm_f* slots[2 * kDiffusers];
    diffuserSlots(diffL, diffR, slots);
    settle(rings.diffusers, slots);
    rings.diffusersCurrent = false;
}

void settleNetwork(LateLaneRings& rings, allpassm_f (&loopAp)[fdnrev_f::kLines], delaym_f (&line)[fdnrev_f::kLines],
                   biquadsec_f (&highShelf)[fdnrev_f::kLines], biquadsec_f (&lowShelf)[fdnrev_f::kLines])
{
    if (!rings.networkCurrent)
        return;
    allpassm_f* allpasses[fdnrev_f::kLines];
    delaym_f* lines[fdnrev_f::kLines];
    pointTo(loopAp, allpasses);
    pointTo(line, lines);
    settle(rings.allpasses, allpasses);
    settle(rings.lines, lines);
    settle(rings.highShelves, highShelf, kShelfState);
    settle(rings.lowShelves, lowShelf, kShelfState);
    rings.networkCurrent = false;
}

}  // namespace

void layOutDiffuserRings(LateLaneState& model)
{
    if (model.rings.diffusersCurrent)
        return;
    allpassm_f* slots[2 * kDiffusers];
    diffuserSlots(model.diffL, model.diffR, slots);
    layOut(model.rings.diffusers, slots);
    for (int s = 0; s < LaneRings<2 * kDiffusers>::kLanes; ++s)
        model.rings.diffuserDecay[s] = s < 2 * kDiffusers ? slots[s]->decay : 0.0f;
    model.rings.diffusersCurrent = true;
}

void layOutNetworkRings(LateLaneState& model)
{
    LateLaneRings& rings = model.rings;
    if (!rings.networkCurrent) {
        allpassm_f* allpasses[fdnrev_f::kLines];
        delaym_f* lines[fdnrev_f::kLines];
        pointTo(model.loopAp, allpasses);
        pointTo(model.line, lines);
        layOut(rings.allpasses, allpasses);
        layOut(rings.lines, lines);
        layOut(model.highShelf, rings.highShelves, kShelfState);
        layOut(model.lowShelf, rings.lowShelves, kShelfState);
        rings.networkCurrent = true;
        rings.networkCoefficientsStale = true;
    }
    if (rings.networkCoefficientsStale) {
        layOut(model.highShelf, rings.highShelves, kShelfCoefficients);
        layOut(model.lowShelf, rings.lowShelves, kShelfCoefficients);
        for (int k = 0; k < fdnrev_f::kLines; ++k) {
            rings.allpassDecay[k] = model.loopAp[k].decay;
            rings.lineGain[k] = model.line[k].gain;
        }
        rings.networkCoefficientsStale = false;
    }
}

void settleDiffuserRings(LateLaneState& model)
{
    settleDiffusers(model.rings, model.diffL, model.diffR);
}

void settleNetworkRings(LateLaneState& model)
{
    settleNetwork(model.rings, model.loopAp, model.line, model.highShelf, model.lowShelf);
}

void fdnrev2_f::settleLaneRings()
{
    settleDiffusers(laneRings, diffL, diffR);
    settleNetwork(laneRings, loopAp, line, highShelf, lowShelf);
}

const fdnrev2_state& fdnrev2_f::extendedState() const
{
    // A model that never processed has no record to settle; one that did is
    // not const, so the lines may be written here.
    const_cast<fdnrev2_f*>(this)->settleLaneRings();
    return *this;
}

const fdnrev_state& fdnrev2_f::networkState() const
{
    const_cast<fdnrev2_f*>(this)->settleLaneRings();
    return fdnrev_f::networkState();
}

fdnrev2_f::fdnrev2_f()
    : laneRecord(std::make_unique<LateLaneState>(LateLaneState{
          {delayDryL, delayDryR, delayWetL, delayWetR, dryr, wet1, wet2},
          lfoDepth,
          loopAp,
          line,
          dcL,
          dcR,
          lowpassL,
          lowpassR,
          highpassL,
          highpassR,
          lfo1,
          lfo2,
          lfo1Smooth,
          lfo2Smooth,
          wanderDepth,
          lowShelf,
          highShelf,
          diffL,
          diffR,
          wanderLfo,
          wanderSmooth,
          wanderL,
          wanderR,
          lineReach,
          laneRings}))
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
    // The network's own pass sets the line gains and the damping through the
    // virtual setters, each of which would design the sixteen shelves again;
    // they are designed once, when every length and corner is final.
    settleLaneRings();
    shelvesDeferred = true;
    // Every line is resized here, the read-to-write distances set anew.
    lineReach.stale = true;
    // Until the depths are found again at the end (a resize that fails leaves
    // the scalar loop, which reads each line at its own depth).
    laneDepths.shared = false;
    fdnrev_f::setFsFactors();
    sizeDiffusers();
    lowXoverFreq = limFs2(lowXoverFreq);
    shelvesDeferred = false;
    setloopdamp(highXoverFreq);
    setidiffusion1(idiffusion1);
    setwander(wanderDelay);
    setmodrate(wanderRate);
    findLaneDepths();
}

void fdnrev2_f::findLaneDepths()
{
    // The diffusers share one modulation depth, and so do the loop allpasses
    // and the lines (the ranges follow the rate, not the room): the lanes
    // work out each read offset once per modulation value and depth. A line
    // shortened below its range has its own depth and takes the scalar loop.
    float diffDepthR = 0.0f;
    float loopDepth = 0.0f;
    laneDepths.shared = commonDepth(diffL, laneDepths.diffusers) && commonDepth(diffR, diffDepthR)
                        && laneDepths.diffusers == diffDepthR && commonDepth(loopAp, loopDepth)
                        && commonDepth(line, laneDepths.network) && loopDepth == laneDepths.network;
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
    // Every change of the line gains (the decay time) comes here too.
    laneRings.networkCoefficientsStale = true;
    if (shelvesDeferred)
        return;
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
    designShelves(rt60);
}

void fdnrev2_f::setidiffusion1(float amount)
{
    // A coefficient leaving +-1 mutes its diffuser.
    settleLaneRings();
    idiffusion1 = amount;
    for (int i = 0; i < kDiffusers; ++i) {
        diffL[i].setCoefficient(-amount);
        diffR[i].setCoefficient(-amount);
    }
}

void fdnrev2_f::setdiffusion(float amount)
{
    settleLaneRings();
    fdnrev_f::setdiffusion(amount);
}

void fdnrev2_f::setDecayShape(float seconds, float lowHz, float lowFactor, float highHz, float highFactor)
{
    // Each design is a pure function of these fields, so one made when
    // they are all final is the one the setters' last call would make.
    if (!sameBits(seconds, rt60))
        fdnrev_f::setrt60(seconds);
    if (!sameBits(limFs2(highHz), loopdamp))
        fdnrev_f::setloopdamp(highHz);
    lowXoverFreq = limFs2(lowHz);
    lowDecayFactor = lowFactor;
    highXoverFreq = limFs2(highHz);
    highDecayFactor = highFactor;
    designShelves(rt60);
}

// The crossovers and band factors shape the shelves only; the line gains
// follow the decay time and the lengths, which these leave as they are.
void fdnrev2_f::setdamplofreq(float hz)
{
    lowXoverFreq = limFs2(hz);
    designShelves(rt60);
}

void fdnrev2_f::setdamplomult(float factor)
{
    lowDecayFactor = factor;
    designShelves(rt60);
}

void fdnrev2_f::setdamphimult(float factor)
{
    highDecayFactor = factor;
    designShelves(rt60);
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
    settleLaneRings();
    lineReach.stale = true;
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
        settleLaneRings();
        fdnrev_f::processreplace(inL, inR, outL, outR, count);
        return;
    }
    if (count <= 0)
        return;

    bool laneLoops = false;
#if defined(HALLVERB_LANES)
    laneLoops = activeKernelPath() != KernelPath::scalar && laneDepths.shared;
    if (laneLoops)
        processLanes(inL, inR, outL, outR, count, laneDepths.diffusers, laneDepths.network);
#endif
    if (!laneLoops)
        processScalar(inL, inR, outL, outR, count);

    recoverInputBlockers();
}

// The record refers to the model's members: a copy or a move would hand the
// new model a record of the old one.
static_assert(!std::is_copy_constructible_v<fdnrev2_f> && !std::is_move_constructible_v<fdnrev2_f>);

LateLaneState& fdnrev2_f::laneState()
{
    LateLaneState& record = *laneRecord;
    record.dryr = dryr;
    record.wet1 = wet1;
    record.wet2 = wet2;
    record.lfoDepth = lfoDepth;
    record.wanderDepth = wanderDepth;
    return record;
}

void fdnrev2_f::processLanes(const float* inL, const float* inR, float* outL, float* outR, long count,
                             float diffDepth, float lineDepth)
{
#if defined(HALLVERB_LANES)
    LateLaneState& state = laneState();
#endif
#if defined(HALLVERB_LANES_AVX512)
    if (activeKernelPath() == KernelPath::avx512) {
        avx512::runLateLanes(state, inL, inR, outL, outR, count, diffDepth, lineDepth);
        return;
    }
#endif
#if defined(HALLVERB_LANES_AVX2)
    if (activeKernelPath() == KernelPath::avx2) {
        avx2::runLateLanes(state, inL, inR, outL, outR, count, diffDepth, lineDepth);
        return;
    }
#endif
#if defined(HALLVERB_LANES)
    sse2::runLateLanes(state, inL, inR, outL, outR, count, diffDepth, lineDepth);
#else
    (void) diffDepth;
    (void) lineDepth;
    processScalar(inL, inR, outL, outR, count);
#endif
}

void fdnrev2_f::processScalar(const float* inL, const float* inR, float* outL, float* outR, long count)
{
    settleLaneRings();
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

        const float sweep = wanderSmooth.process(wanderLfo.process(wanderDepth));
        wanderAndMix(v, sweep, inL[i], inR[i], outL[i], outR[i]);
    }
}

// The wander stage on four rows of the mixed lines each side, with the
// smoothed wander oscillator's output, then the output band limits and the
// dry/wet mix: the end of every sample, whichever loop runs.
void fdnrev2_f::wanderAndMix(const float* v, float sweep, float dryL, float dryR, float& outL, float& outR)
{
    const float inputL = wanderScale(((v[2] + (v[0] - v[1])) - v[3]));
    const float inputR = wanderScale((((v[4] + v[5]) - v[6]) - v[7]));
    const float wetL = bandLimitLeft(feedForwardComb(wanderL, inputL, sweep));
    const float wetR = bandLimitRight(feedForwardComb(wanderR, inputR, -sweep));
    mixOutputs(dryL, dryR, wetL, wetR, outL, outR);
}

}  // namespace hallverb
