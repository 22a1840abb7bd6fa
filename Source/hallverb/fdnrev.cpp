/*
 * Runs the plain eight-line feedback network. setFsFactors sizes the lines and loop allpasses from
 * the room rate first, because the decay gains read those sizes, then sets gains, diffusion signs,
 * damping, output filters and oscillators. Each sample steps the oscillators once and DC-blocks
 * the inputs. It adds them to the lines' previous outputs, then passes the sum through the
 * modulated allpasses and the Hadamard mix, and writes it damped back into the lines. Rows 1 and 2
 * of the mix, scaled and band-limited, form the wet signal.
 */
#include "hallverb/fdnrev.h"

#include <cmath>

namespace hallverb {

namespace {

// 1/sqrt(8) in single precision: the gain that makes the unnormalised
// 8 x 8 Hadamard mix energy-preserving.
constexpr float kHadamardNormaliser = 0.353553385f;

// Line reads pair oscillators and signs differently from the loop
// allpasses, so the lengths around one loop never all move in step.
void lineModulation(const fdnrev_f::Modulation& m, float (&mod)[fdnrev_f::kLines])
{
    mod[0] = m.plusL;
    mod[1] = m.plusE;
    mod[2] = m.minusL;
    mod[3] = m.minusE;
    mod[4] = m.minusE;
    mod[5] = m.plusL;
    mod[6] = m.minusE;
    mod[7] = m.minusL;
}

}  // namespace

fdnrev_f::fdnrev_f()
{
    // Virtual calls made during construction resolve to this class, so this sizes the network as
    // fdnrev_f even inside a derived model.
    setFsFactors();
}

fdnrev_f::~fdnrev_f() = default;

// ------------------------------------------------------------ configuration

void fdnrev_f::setFsFactors()
{
    revbase_f::setFsFactors();
    // Must come before setrt60, since passLossExponent reads the new sizes.
    sizeLines();
    setrt60(rt60);
    applyLoopDiffusion();
    setloopdamp(loopdamp);
    designFixedFilters();
    designOscillators();
}

void fdnrev_f::sizeLines()
{
    const float roomRate = getTotalFactorFs();
    // One millisecond of modulation at the sample rate: the pitch wobble must
    // not grow with the room.
    const long range = f_(0.001, getTotalSampleRate());
    for (int k = 0; k < kLines; ++k)
        line[k].setsize(p_(kLineSeconds[k], roomRate), range);
    for (int k = 0; k < kLines; ++k)
        loopAp[k].setsize(p_(kLoopAllpassSeconds[k], roomRate), range);
}

void fdnrev_f::designFixedFilters()
{
    const float fs = getTotalSampleRate();
    // The limited value is stored back, so the field holds the corner actually designed.
    lowpassFreq = limFs2(lowpassFreq);
    lowpassL.setLPF(lowpassFreq, fs);
    lowpassR.setLPF(lowpassFreq, fs);
    highpassFreq = limFs2(highpassFreq);
    highpassL.setHPF(highpassFreq, fs);
    highpassR.setHPF(highpassFreq, fs);
    dcCutFreq = limFs2(dcCutFreq);
    dcL.setCutoff(dcCutFreq, fs);
    dcR.setCutoff(dcCutFreq, fs);
}

void fdnrev_f::designOscillators()
{
    const float fs = getTotalSampleRate();
    lfo1Freq = limFs2(lfo1Freq);
    lfo1.setFrequency(lfo1Freq, fs);
    lfo1Smooth.setLPF(lfo1Freq, fs);
    lfo2Freq = limFs2(lfo2Freq);
    lfo2.setFrequency(lfo2Freq, fs);
    lfo2Smooth.setLPF(lfo2Freq, fs);
}

float fdnrev_f::passLossExponent(int k, float decaySamples) const
{
    // N counts the samples one pass around the loop takes.
    const float passLength = static_cast<float>(loopAp[k].size + line[k].size);
    return -3.0f * passLength / decaySamples;
}

void fdnrev_f::setrt60(float seconds)
{
    rt60 = seconds;
    const float decaySamples = decaySamplesFor(seconds, getTotalSampleRate());
    // Without a decay time nothing may recirculate: every gain becomes 0.
    const float normaliser = seconds > 0.0f ? kHadamardNormaliser : 0.0f;
    for (int k = 0; k < kLines; ++k)
        line[k].gain = std::pow(10.0f, passLossExponent(k, decaySamples)) * normaliser;
}

void fdnrev_f::setloopdamp(float hz)
{
    loopdamp = limFs2(hz);
    const float fs = getTotalSampleRate();
    for (onepole_f& section : damp)
        section.setLPF(loopdamp, fs);
}

void fdnrev_f::setdiffusion(float amount)
{
    loopDiffusion = amount;
    // setFsFactors also calls this, so the stored amount survives a rate change.
    applyLoopDiffusion();
}

void fdnrev_f::applyLoopDiffusion()
{
    for (int k = 0; k < kLines; ++k)
        loopAp[k].setCoefficient(k % 2 == 0 ? loopDiffusion : -loopDiffusion);
}

void fdnrev_f::mute()
{
    revbase_f::mute();
    for (allpassm_f& allpass : loopAp)
        allpass.mute();
    for (delaym_f& delay : line)
        delay.mute();
    for (onepole_f& section : damp)
        section.mute();
    lfo1.mute();
    lfo2.mute();
    lfo1Smooth.mute();
    lfo2Smooth.mute();
    dcL.mute();
    dcR.mute();
    lowpassL.mute();
    lowpassR.mute();
    highpassL.mute();
    highpassR.mute();
}

// --------------------------------------------------------------- processing

void fdnrev_f::processreplace(const float* inL, const float* inR, float* outL, float* outR, long count)
{
    for (long i = 0; i < count; ++i) {
        // A single step per sample: the allpasses and the lines read the same four values.
        const Modulation m = stepOscillators();
        const float a = dcL.process(inL[i]);
        const float b = dcR.process(inR[i]);

        float v[kLines];
        float mod[kLines];
        // lastOut holds what the lines wrote on the previous sample; this is the feedback path.
        feedLines(a, b, v);
        loopAllpassModulation(m, mod);
        for (int k = 0; k < kLines; ++k)
            v[k] = loopAp[k].process(v[k], mod[k]);

        hadamard(v);
        lineModulation(m, mod);
        for (int j = 0; j < kLines; ++j)
            line[j].process(damp[j].process(v[j]), mod[j]);

        // The wet signal is tapped after the mix and before damping; sum and difference give the
        // two channels different signals from the same rows.
        const float wetL = bandLimitLeft(outputScale(v[1] + v[2]));
        const float wetR = bandLimitRight(outputScale(v[1] - v[2]));
        // The dry path gets the raw inputs, not the DC-blocked ones.
        mixOutputs(inL[i], inR[i], wetL, wetR, outL[i], outR[i]);
    }
    recoverInputBlockers();
}

}  // namespace hallverb
