// Throughput of the early reflections at 48 kHz stereo, set up as the plug-in
// runs them: preset 0, the plug-in's default room size, full width.
#include "hallverb/earlyref.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr float kEarlyBenchRate = 48000.0f;
constexpr long kEarlyBenchBlock = 512;

// The plug-in's room-size parameter default (60) mapped as the processor does.
float pluginRoomSizeFactor()
{
    const float roomSize = 60.0f * 0.008f + 0.2f;
    return roomSize * 0.9f + 0.1f;
}

std::vector<float> earlyBenchNoise(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(kEarlyBenchBlock);
    for (float& s : v)
        s = dist(rng);
    return v;
}

void BM_EarlyReflectionsStereo48k(benchmark::State& state)
{
    hallverb::earlyref_f early;
    early.setSampleRate(kEarlyBenchRate);
    early.mute();
    early.setRSFactor(pluginRoomSizeFactor());
    early.setwidth(1.0f);

    const std::vector<float> inL = earlyBenchNoise(1), inR = earlyBenchNoise(2);
    std::vector<float> outL(kEarlyBenchBlock), outR(kEarlyBenchBlock);

    for (auto _ : state) {
        early.processreplace(inL.data(), inR.data(), outL.data(), outR.data(), kEarlyBenchBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }

    const double frames = static_cast<double>(state.iterations()) * kEarlyBenchBlock;
    state.counters["samples/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / kEarlyBenchRate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EarlyReflectionsStereo48k);

}  // namespace
