#pragma once

#include <cstddef>
#include <vector>

// Where a measured decay disappears into what follows it. Integrating an
// impulse response's energy backwards over noise (or over a file cut off at a
// level) bends the decay curve flat (or makes it plunge) near its end, and
// the reverberation time read from it is wrong. Lundeby's iterative method
// finds the point where the decay meets the background; the curve is
// integrated only up to there, and the energy an exponential continuation of
// the late decay would still carry afterwards is added back. Where the decay
// ends in a noise floor, that floor's energy is also taken off every sample
// before the end: near the crossing it is a good part of what is measured.
namespace morrowglass
{
struct DecayTruncation
{
    std::size_t end = 0;      // first sample not integrated
    double tailEnergy = 0.0;  // energy the decay would hold after `end`, in the energy's units times samples
    double noiseEnergy = 0.0; // per sample, of a noise floor found after the decay (0: the file ends first)
    bool found = false;       // false: no decay to follow, integrate everything with no compensation
};

// `energy` is the squared impulse response (summed over channels), sample
// by sample, at `sampleRate`.
DecayTruncation findDecayTruncation (const std::vector<double>& energy, double sampleRate);
} // namespace morrowglass
