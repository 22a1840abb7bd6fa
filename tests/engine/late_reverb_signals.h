// Signal helpers shared by the late reverb tests: running a model over whole
// buffers and measuring decay times from impulse responses.
#pragma once

#include "hallverb/filters.h"
#include "hallverb/revbase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace latetest {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Runs the model in plug-in sized blocks, as the processor does.
inline Stereo process(hallverb::revbase_f& model, const Stereo& input)
{
    constexpr long kBlock = 256;
    const long length = static_cast<long>(input.left.size());
    Stereo output{std::vector<float>(input.left.size()), std::vector<float>(input.right.size())};
    for (long start = 0; start < length; start += kBlock) {
        const long count = std::min(kBlock, length - start);
        model.processreplace(input.left.data() + start, input.right.data() + start, output.left.data() + start,
                             output.right.data() + start, count);
    }
    return output;
}

inline Stereo silence(long samples)
{
    return {std::vector<float>(samples, 0.0f), std::vector<float>(samples, 0.0f)};
}

inline Stereo leftImpulse(long samples)
{
    Stereo s = silence(samples);
    s.left[0] = 1.0f;
    return s;
}

// Deterministic white noise in [-1, 1] on both channels.
inline Stereo noise(long samples, std::uint32_t seed = 12345u)
{
    Stereo s = silence(samples);
    for (long i = 0; i < samples; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s.left[i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        seed = seed * 1664525u + 1013904223u;
        s.right[i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return s;
}

inline double energy(const Stereo& s, long from, long to)
{
    double sum = 0.0;
    for (long i = from; i < to; ++i)
        sum += double(s.left[i]) * s.left[i] + double(s.right[i]) * s.right[i];
    return sum;
}

inline bool allFinite(const Stereo& s)
{
    const auto finite = [](float x) { return std::isfinite(x); };
    return std::all_of(s.left.begin(), s.left.end(), finite) && std::all_of(s.right.begin(), s.right.end(), finite);
}

// Per-sample energy of both channels, optionally restricted to a band by two
// cascaded one-pole sections (12 dB per octave), enough to let one decay band
// dominate.
enum class Band { full, low, high };

inline std::vector<double> bandEnergy(const Stereo& s, Band band, float corner, float fs)
{
    hallverb::onepole_f stages[2][2];
    for (auto& channel : stages)
        for (auto& stage : channel) {
            if (band == Band::low)
                stage.setLPF(corner, fs);
            else
                stage.setHPF(corner, fs);
        }
    std::vector<double> e(s.left.size());
    for (size_t i = 0; i < e.size(); ++i) {
        float l = s.left[i];
        float r = s.right[i];
        if (band != Band::full) {
            l = stages[0][1].process(stages[0][0].process(l));
            r = stages[1][1].process(stages[1][0].process(r));
        }
        e[i] = double(l) * l + double(r) * r;
    }
    return e;
}

// Decay time from the Schroeder energy decay curve: a least-squares line
// through the -5 dB to -35 dB stretch, extrapolated to 60 dB.
inline double decayTimeSeconds(const std::vector<double>& energyPerSample, double fs)
{
    std::vector<double> edc(energyPerSample.size());
    double tail = 0.0;
    for (size_t i = energyPerSample.size(); i-- > 0;) {
        tail += energyPerSample[i];
        edc[i] = tail;
    }
    const double total = edc[0];
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < edc.size(); ++i) {
        const double db = 10.0 * std::log10(edc[i] / total);
        if (db > -5.0 || db < -35.0)
            continue;
        const double t = double(i) / fs;
        n += 1;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope;
}

}  // namespace latetest
