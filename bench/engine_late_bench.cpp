// Throughput of the late reverb at 48 kHz in stereo samples per second and as
// a multiple of real time, with the plug-in's default settings and with the
// longest decay the plug-in offers.
#include "hallverb/fdnrev2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr long kBlock = 512;

// The settings sequence the processor applies on each new snapshot, with the
// plug-in's default parameter values.
void applyDefaultSettings(hallverb::fdnrev2_f& late, float decaySeconds)
{
    const float roomSize = 60.0f * 0.008f + 0.2f;
    late.setSampleRate(kRate);
    late.mute();
    late.setRSFactor(roomSize * 0.79f + 0.01f);
    late.setwidth(1.0f);
    late.setPreDelay(std::max(0.0f, 0.1f));
    late.setrt60(decaySeconds);
    late.setidiffusion1(0.5f);
    late.setdiffusion(0.5f);
    late.setdamplofreq(200.0f);
    late.setdamplomult(0.5f);
    late.setloopdamp(8000.0f);
    late.setdamphimult(0.5f);
    late.setmodrate(0.5f);
    late.setwander(0.15f);
    late.setmoddepth(0.25f);
}

std::vector<float> noiseBlock(std::uint32_t seed)
{
    std::vector<float> block(kBlock);
    for (float& x : block) {
        seed = seed * 1664525u + 1013904223u;
        x = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * 0.5f;
    }
    return block;
}

void runLateReverb(benchmark::State& state, float decaySeconds)
{
    hallverb::fdnrev2_f late;
    applyDefaultSettings(late, decaySeconds);
    const std::vector<float> inL = noiseBlock(1u);
    const std::vector<float> inR = noiseBlock(2u);
    std::vector<float> outL(kBlock);
    std::vector<float> outR(kBlock);

    for (auto _ : state) {
        late.processreplace(inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }

    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["stereo_samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

void BM_LateReverbDefaults(benchmark::State& state)
{
    runLateReverb(state, 2.5f);
}

void BM_LateReverbLongDecay(benchmark::State& state)
{
    runLateReverb(state, 20.0f);
}

}  // namespace

BENCHMARK(BM_LateReverbDefaults);
BENCHMARK(BM_LateReverbLongDecay);
