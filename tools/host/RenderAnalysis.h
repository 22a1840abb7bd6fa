#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// What an engineer measures on an impulse response: the energy decay curve
// (Schroeder's backward integration, up to where the decay meets the noise or
// the end of the file, with the rest of the decay added back) broadband and
// per octave band, the reverberation time read from its slope, and a
// spectrogram.
namespace morrowglass
{
struct DecayCurve
{
    double centreHz = 0.0; // 0 for the broadband curve
    std::vector<float> edcDb; // one point every `step` samples up to the truncation point, 0 dB at the start
    double rt60FromT20 = 0.0; // from the slope between -5 and -25 dB; NaN when the curve does not cover them
    double rt60FromT30 = 0.0; // from the slope between -5 and -35 dB; NaN likewise
};

struct ImpulseAnalysis
{
    double sampleRate = 0.0;
    int length = 0;
    int step = 1;
    bool finite = true; // false: the response holds NaN or infinity and nothing was measured
    DecayCurve broadband;
    std::vector<DecayCurve> bands; // 125 Hz ... 8 kHz
};

// The octave centres the analysis reports.
const std::vector<double>& octaveCentres();

// Energies of all channels are added: the curve describes the hall, not a side.
// Any response is accepted: silent, growing or non-finite ones give curves
// without reverberation times (or no curves).
ImpulseAnalysis analyseImpulse (const juce::AudioBuffer<float>& impulseResponse, double sampleRate);

// The reverberation time of a decay curve in dB sampled every `secondsPerPoint`:
// the least-squares slope between `fromDb` and `toDb`, extended to 60 dB; NaN
// unless the curve reaches `mustReachDb` (at or below `toDb`).
double reverberationTime (const std::vector<float>& edcDb, double secondsPerPoint, double fromDb, double toDb, double mustReachDb);

// Schroeder's curve of a signal's energy, in dB relative to the total: the
// energy from each point to `end` less `noiseEnergy` per sample, plus
// `tailEnergy` for what lies beyond.
std::vector<float> energyDecayDb (const std::vector<double>& energy, int step, std::size_t end, double tailEnergy,
                                  double noiseEnergy);

// The impulse response filtered to one octave around `centreHz` (fourth-order
// Butterworth sections on both band edges), energies of the channels added.
std::vector<double> octaveBandEnergy (const juce::AudioBuffer<float>& audio, double sampleRate, double centreHz);

// Magnitudes in dB (relative to the loudest cell) of `columns` Hann-windowed
// frames spread evenly over the channels' mean; rows are the FFT's bins.
// Non-finite samples count as silence; a silent response gives -300 dB.
struct Spectrogram
{
    int fftSize = 0;
    std::vector<std::vector<float>> columnsDb;
};
Spectrogram spectrogram (const juce::AudioBuffer<float>& audio, int columns);

// The per-band table printed by the ir command.
juce::String formatReverbTimes (const ImpulseAnalysis& analysis);
} // namespace morrowglass
