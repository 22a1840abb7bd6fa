// The engines' lane-parallel loops against their scalar ones, engine by
// engine: the same input cut into calls of awkward lengths, rendered once per
// path and compared bit for bit. The lengths put the chunk edges where the
// lanes' filters run in series (a few samples apart), their groups of taps
// and their runs without wrap-around at every offset: single samples, the
// lengths around those gaps, and around the 256-sample chunks.
#include "hallverb/earlyref.h"
#include "hallverb/fdnrev2.h"
#include "hallverb/kernel_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace hallverb;

namespace {

constexpr float kRate = 48000.0f;
// Longer than the longest tap line, so every line wraps around several times.
constexpr long kFrames = 3 * 48000 / 2;
const long kCallLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 16, 17, 255, 256, 257, 1, 511, 24, 31, 1000};

struct KernelPathScope {
    explicit KernelPathScope(KernelPath path) { selectKernelPath(path); }
    ~KernelPathScope() { selectKernelPath(bestKernelPath()); }
};

struct Stereo {
    std::vector<float> left, right;
};

// Noise in bursts with silence between them, so the filters also ring out.
Stereo burstNoise()
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    Stereo s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (long i = 0; i < kFrames; ++i) {
        const bool on = (i / 4800) % 3 != 2;
        s.left[i] = on ? dist(rng) : 0.0f;
        s.right[i] = on ? dist(rng) : 0.0f;
    }
    return s;
}

Stereo render(KernelPath path, const std::function<std::unique_ptr<revbase_f>()>& make, const Stereo& in)
{
    const KernelPathScope scope(path);
    const auto model = make();
    Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    long at = 0;
    for (std::size_t call = 0; at < kFrames; ++call) {
        const long n = std::min(kCallLengths[call % std::size(kCallLengths)], kFrames - at);
        model->processreplace(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at,
                              n);
        at += n;
    }
    return out;
}

long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    }
    return -1;
}

struct EngineCase {
    const char* what;
    std::function<std::unique_ptr<revbase_f>()> make;
};

std::unique_ptr<revbase_f> earlyWith(long preset, float preDelayMs)
{
    auto early = std::make_unique<earlyref_f>();
    early->setSampleRate(kRate);
    early->presetNo = preset;
    early->setRSFactor(0.7f);
    early->setwidth(1.0f);
    early->setPreDelay(preDelayMs);
    return early;
}

std::unique_ptr<revbase_f> lateWith(float preDelayMs)
{
    auto late = std::make_unique<fdnrev2_f>();
    late->setSampleRate(kRate);
    late->setPreDelay(preDelayMs);
    return late;
}

const EngineCase kEngines[] = {
    {"early reflections, hall pattern", [] { return earlyWith(0, 0.0f); }},
    {"early reflections, short pattern, pre-delay", [] { return earlyWith(2, 13.0f); }},
    {"late reverb", [] { return lateWith(0.0f); }},
    {"late reverb, pre-delay", [] { return lateWith(7.0f); }},
};

}  // namespace

TEST(EngineKernelPaths, LanesGiveTheScalarBitsForCallsOfEveryLength)
{
    const Stereo in = burstNoise();
    for (const auto& engine : kEngines) {
        const Stereo scalar = render(KernelPath::scalar, engine.make, in);
        for (const KernelPath path : kLanePaths) {
            if (!kernelPathAvailable(path))
                continue;
            const Stereo lanes = render(path, engine.make, in);
            EXPECT_EQ(firstDifference(lanes.left, scalar.left), -1)
                << engine.what << ", " << kernelPathName(path) << ", left";
            EXPECT_EQ(firstDifference(lanes.right, scalar.right), -1)
                << engine.what << ", " << kernelPathName(path) << ", right";
        }
    }
}
