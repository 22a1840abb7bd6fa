// The engines' lane-parallel loops against their scalar ones, engine by
// engine: the same input cut into calls of awkward lengths, rendered once per
// path and per way of running a chunk (every approach the stages can take,
// forced in turn) and compared bit for bit. The lengths put the chunk edges
// where the lanes' filters run in series (a few samples apart), their blocks
// and groups of taps and their runs without wrap-around at every offset:
// single samples, the lengths around those gaps, around the 256-sample
// chunks and whole long calls. The engines: both tap patterns, the smallest
// and the largest room, no modulation and the deepest, pre-delays, and a room
// change in the middle of the render (every line resized while it rings).
#include "hallverb/earlyref.h"
#include "hallverb/fdnrev2.h"
#include "hallverb/kernel_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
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
const long kCallLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 16, 17, 255, 256, 257, 1, 511, 24, 31, 1000, 4096};

struct KernelPathScope {
    KernelPathScope(KernelPath path, ChunkApproach approach)
    {
        selectKernelPath(path);
        selectChunkApproach(approach);
    }
    ~KernelPathScope()
    {
        selectKernelPath(bestKernelPath());
        selectChunkApproach(ChunkApproach::any);
    }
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

// change(model) runs once, half way through the render.
using Change = std::function<void(revbase_f&)>;

Stereo render(KernelPath path, ChunkApproach approach, const std::function<std::unique_ptr<revbase_f>()>& make,
              const Change& change, const Stereo& in)
{
    const KernelPathScope scope(path, approach);
    const auto model = make();
    Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    long at = 0;
    bool changed = false;
    for (std::size_t call = 0; at < kFrames; ++call) {
        if (change && !changed && at >= kFrames / 2) {
            change(*model);
            changed = true;
        }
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
    Change change;
};

std::unique_ptr<revbase_f> earlyWith(long preset, float preDelayMs)
{
    auto early = std::make_unique<earlyref_f>();
    early->setSampleRate(kRate);
    early->setPresetNo(preset);
    early->setRSFactor(0.7f);
    early->setwidth(1.0f);
    early->setPreDelay(preDelayMs);
    return early;
}

// The processor's room factors run from 0.168 (Space Size 0) to 0.958.
std::unique_ptr<revbase_f> lateWith(float preDelayMs, float room = 1.0f, float modDepth = 0.31f)
{
    auto late = std::make_unique<fdnrev2_f>();
    late->setSampleRate(kRate);
    late->reserveRoom(1.0f);
    late->setRSFactor(room);
    late->setPreDelay(preDelayMs);
    late->setmoddepth(modDepth);
    return late;
}

const Change kToSmallestRoom = [](revbase_f& model) { model.setRSFactor(0.168f); };

// Sides of different lengths: the tap sums run their longer side alone at
// the end of every group (left longer, or right with swapped).
std::unique_ptr<revbase_f> earlyWithUnequalSides(bool swapped)
{
    auto early = std::make_unique<earlyref_f>();
    early->setSampleRate(kRate);
    const float delayL[] = {0.0043f, 0.0121f, 0.0187f, 0.0262f, 0.0311f};
    const float gainL[] = {0.8f, -0.6f, 0.5f, -0.4f, 0.3f};
    const float delayR[] = {0.0057f, 0.0149f, 0.0233f};
    const float gainR[] = {0.7f, -0.5f, 0.35f};
    if (swapped)
        early->loadReflection(delayR, gainR, delayL, gainL, 3, 5);
    else
        early->loadReflection(delayL, gainL, delayR, gainR, 5, 3);
    return early;
}

// A negative initial delay holds the dry signal back instead of the wet.
const Change kDelayTheDry = [](revbase_f& model) { model.setInitialDelay(-37); };

const EngineCase kEngines[] = {
    {"early reflections, hall pattern", [] { return earlyWith(0, 0.0f); }, {}},
    {"early reflections, left side longer", [] { return earlyWithUnequalSides(false); }, {}},
    {"early reflections, right side longer", [] { return earlyWithUnequalSides(true); }, {}},
    {"early reflections, dry delayed", [] { return earlyWith(0, 0.0f); }, kDelayTheDry},
    {"late reverb, dry delayed", [] { return lateWith(0.0f); }, kDelayTheDry},
    {"early reflections, short pattern, pre-delay", [] { return earlyWith(2, 13.0f); }, {}},
    {"early reflections, room change", [] { return earlyWith(0, 0.0f); },
     [](revbase_f& model) { model.setRSFactor(0.2f); }},
    {"late reverb", [] { return lateWith(0.0f); }, {}},
    {"late reverb, pre-delay", [] { return lateWith(7.0f); }, {}},
    {"late reverb, smallest room", [] { return lateWith(0.0f, 0.168f); }, {}},
    {"late reverb, largest room, deepest modulation", [] { return lateWith(3.0f, 0.958f, 1.0f); }, {}},
    {"late reverb, no modulation", [] { return lateWith(0.0f, 0.5f, 0.0f); }, {}},
    {"late reverb, room change", [] { return lateWith(0.0f, 0.958f); }, kToSmallestRoom},
};

// What happens before a call of the late reverb, at its n-th time: a setter
// and then the call, or the call itself run another way. The lane loop keeps
// what it has worked out about the lines from call to call (line_reach.h), so
// whatever moves the lines between calls must reach it.
using AroundCall = std::function<void(fdnrev2_f&, int n, const std::function<void()>& call)>;

struct LateBetweenCalls {
    const char* what;
    float modDepth;
    AroundCall around;
};

AroundCall setting(std::function<void(fdnrev2_f&, int n)> set)
{
    return [set](fdnrev2_f& model, int n, const std::function<void()>& call) {
        set(model, n);
        call();
    };
}

// The call on another path or approach, then back to the one under test;
// the scalar reference runs every call on its own loop.
AroundCall runningOneCall(KernelPath path, ChunkApproach approach)
{
    return [path, approach](fdnrev2_f&, int, const std::function<void()>& call) {
        const KernelPath before = activeKernelPath();
        const ChunkApproach approachBefore = activeChunkApproach();
        if (before == KernelPath::scalar) {
            call();
            return;
        }
        selectKernelPath(path);
        selectChunkApproach(approach);
        call();
        selectKernelPath(before);
        selectChunkApproach(approachBefore);
    };
}

const LateBetweenCalls kLateBetweenCalls[] = {
    {"room change", 0.31f, setting([](fdnrev2_f& m, int n) { m.setRSFactor(n % 2 == 0 ? 0.168f : 0.958f); })},
    // In the smallest room the deepest modulation reads some diffusers
    // within a block of their writes at times: there only what the lines
    // are now may decide whether a chunk runs in blocks.
    {"room change, deepest modulation", 1.0f,
     setting([](fdnrev2_f& m, int n) { m.setRSFactor(n % 2 == 0 ? 0.168f : 0.958f); })},
    {"rate change, deepest modulation", 1.0f,
     setting([](fdnrev2_f& m, int n) { m.setSampleRate(n % 2 == 0 ? 96000.0f : kRate); })},
    {"mute", 0.31f, setting([](fdnrev2_f& m, int) { m.mute(); })},
    {"input diffusion to and from unit magnitude", 0.31f,
     setting([](fdnrev2_f& m, int n) { m.setidiffusion1(n % 2 == 0 ? 1.0f : 0.78f); })},
    {"loop diffusion to and from unit magnitude", 0.31f,
     setting([](fdnrev2_f& m, int n) { m.setdiffusion(n % 2 == 0 ? 1.0f : 0.6f); })},
    {"decay and its shape", 0.31f,
     setting([](fdnrev2_f& m, int n) {
         if (n % 3 == 2)
             m.setrt60(0.0f);
         else
             m.setDecayShape(n % 2 == 0 ? 6.0f : 1.2f, 300.0f + 50.0f * n, 1.5f, 2500.0f, 0.4f);
     })},
    {"damping", 0.31f, setting([](fdnrev2_f& m, int n) { m.setloopdamp(n % 2 == 0 ? 2000.0f : 9000.0f); })},
    {"modulation depth", 0.31f, setting([](fdnrev2_f& m, int n) { m.setmoddepth(n % 2 == 0 ? 1.0f : 0.0f); })},
    {"wander", 0.31f,
     setting([](fdnrev2_f& m, int n) {
         m.setwander(n % 2 == 0 ? 40.0f : 3.0f);
         m.setmodrate(n % 2 == 0 ? 7.0f : 0.5f);
     })},
    {"dry and wet levels and width", 0.31f,
     setting([](fdnrev2_f& m, int n) {
         m.setdryr(n % 2 == 0 ? 0.5f : 1.0f);
         m.setwetr(n % 2 == 0 ? 0.25f : 1.0f);
         m.setwidth(n % 2 == 0 ? 0.3f : 1.0f);
     })},
    {"plain network for a call", 0.31f,
     [](fdnrev2_f& m, int, const std::function<void()>& call) {
         m.setReverbType(40);
         call();
         m.setReverbType(0);
     }},
    {"a call on the scalar path", 0.31f, runningOneCall(KernelPath::scalar, ChunkApproach::any)},
    {"a call on SSE2", 0.31f, runningOneCall(KernelPath::sse2, ChunkApproach::any)},
    {"a call on AVX-512", 0.31f, runningOneCall(KernelPath::avx512, ChunkApproach::any)},
    {"a call without blocks", 0.31f, runningOneCall(KernelPath::avx512, ChunkApproach::noBlocks)},
    {"a call in pairs", 0.31f, runningOneCall(KernelPath::sse2, ChunkApproach::pairs)},
};

// Lengths that land the changes at every offset within the lanes' blocks
// and chunks and, over the render, at every stretch of the lines.
const long kLengthsAroundChanges[] = {1, 3, 5, 7, 17, 64, 4096, 63, 65, 255, 257};
// Every fifth call: five and the eleven lengths have no common factor, so a
// change comes before calls of every length.
constexpr int kCallsPerChange = 5;

Stereo renderWithChanges(KernelPath path, const LateBetweenCalls& between, const Stereo& in)
{
    const KernelPathScope scope(path, ChunkApproach::any);
    auto model = std::make_unique<fdnrev2_f>();
    model->setSampleRate(kRate);
    model->setRSFactor(0.5f);
    model->setPreDelay(3.0f);
    model->setmoddepth(between.modDepth);
    Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    long at = 0;
    for (int call = 0; at < kFrames; ++call) {
        const long n = std::min(kLengthsAroundChanges[call % std::size(kLengthsAroundChanges)], kFrames - at);
        const auto process = [&] {
            model->processreplace(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                                  out.right.data() + at, n);
        };
        if (call % kCallsPerChange == kCallsPerChange - 1)
            between.around(*model, call / kCallsPerChange, process);
        else
            process();
        at += n;
    }
    return out;
}

}  // namespace

TEST(EngineKernelPaths, EveryWayOfEveryPathGivesTheScalarBitsForCallsOfEveryLength)
{
    for (const KernelPath path : kLanePaths) {
        if (!kernelPathAvailable(path))
            std::cerr << "[          ] this processor has no " << kernelPathName(path) << ": its loops are not compared\n";
    }
    const Stereo in = burstNoise();
    for (const auto& engine : kEngines) {
        const Stereo scalar = render(KernelPath::scalar, ChunkApproach::any, engine.make, engine.change, in);
        for (const KernelPath path : kLanePaths) {
            if (!kernelPathAvailable(path))
                continue;
            for (const ChunkApproach approach : kChunkApproaches) {
                const Stereo lanes = render(path, approach, engine.make, engine.change, in);
                EXPECT_EQ(firstDifference(lanes.left, scalar.left), -1)
                    << engine.what << ", " << kernelPathName(path) << ", " << chunkApproachName(approach) << ", left";
                EXPECT_EQ(firstDifference(lanes.right, scalar.right), -1)
                    << engine.what << ", " << kernelPathName(path) << ", " << chunkApproachName(approach) << ", right";
            }
        }
    }
}

// The early engine's lane loop keeps what it worked out about its tap lines
// from one call to the next; whatever happens between two calls must leave
// the lanes with the scalar loop's bits. Each case does its thing every few
// calls (or every call), at call lengths on both sides of a group of taps,
// of the series filters' edges and of a chunk.
namespace {

// Two patterns of three taps whose longest delays are the same: loading one
// after the other keeps the tap lines' buffer and length, only the offsets
// move.
void loadPatternA(earlyref_f& early)
{
    const float delays[] = {0.0043f, 0.0121f, 0.0311f};
    const float gains[] = {0.8f, -0.6f, 0.5f};
    early.loadReflection(delays, gains, delays, gains, 3, 3);
}

void loadPatternB(earlyref_f& early)
{
    const float delays[] = {0.0067f, 0.0190f, 0.0311f};
    const float gains[] = {0.7f, 0.4f, -0.5f};
    early.loadReflection(delays, gains, delays, gains, 3, 3);
}

struct EarlyBetweenCalls {
    const char* what;
    // Before call `call` of a render on `path` (the scalar reference passes
    // scalar and must then stay on it).
    std::function<void(earlyref_f&, long call, KernelPath path)> apply;
};

const EarlyBetweenCalls kEarlyBetweenCalls[] = {
    {"nothing", [](earlyref_f&, long, KernelPath) {}},
    {"another pattern, same line lengths",
     [](earlyref_f& early, long call, KernelPath) {
         if (call % 5 == 4)
             (call / 5) % 2 == 0 ? loadPatternB(early) : loadPatternA(early);
     }},
    {"room change",
     [](earlyref_f& early, long call, KernelPath) {
         if (call % 5 == 4)
             early.setRSFactor((call / 5) % 2 == 0 ? 0.2f : 0.7f);
     }},
    {"clear", [](earlyref_f& early, long call, KernelPath) {
         if (call % 3 == 2)
             early.clear();
     }},
    {"instruction set switch",
     [](earlyref_f&, long call, KernelPath path) {
         if (path != KernelPath::scalar)
             selectKernelPath(kLanePaths[call % std::size(kLanePaths)]);
     }},
    {"a scalar call", [](earlyref_f&, long call, KernelPath path) {
         if (path != KernelPath::scalar)
             selectKernelPath(call % 3 == 1 ? KernelPath::scalar : path);
     }},
    {"runs without wrap tests forbidden now and then", [](earlyref_f&, long call, KernelPath) {
         selectChunkApproach(kChunkApproaches[call % std::size(kChunkApproaches)]);
     }},
};

const long kSteadyCallLengths[] = {1, 3, 5, 7, 17, 64, 4096};

Stereo renderEarly(KernelPath path, const EarlyBetweenCalls& between, long callLength, const Stereo& in)
{
    const KernelPathScope scope(path, ChunkApproach::any);
    earlyref_f early;
    early.setSampleRate(kRate);
    early.setRSFactor(0.7f);
    loadPatternA(early);
    Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    long call = 0;
    for (long at = 0; at < kFrames; at += callLength, ++call) {
        between.apply(early, call, path);
        const long n = std::min(callLength, kFrames - at);
        early.processreplace(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                             out.right.data() + at, n);
    }
    return out;
}

}  // namespace

TEST(EngineKernelPaths, EarlyLanesKeepTheScalarBitsWhateverHappensBetweenCalls)
{
    const Stereo in = burstNoise();
    for (const auto& between : kEarlyBetweenCalls) {
        for (const long callLength : kSteadyCallLengths) {
            const Stereo scalar = renderEarly(KernelPath::scalar, between, callLength, in);
            for (const KernelPath path : kLanePaths) {
                if (!kernelPathAvailable(path))
                    continue;
                const Stereo lanes = renderEarly(path, between, callLength, in);
                EXPECT_EQ(firstDifference(lanes.left, scalar.left), -1)
                    << between.what << ", " << kernelPathName(path) << ", calls of " << callLength << ", left";
                EXPECT_EQ(firstDifference(lanes.right, scalar.right), -1)
                    << between.what << ", " << kernelPathName(path) << ", calls of " << callLength << ", right";
            }
        }
    }
}

TEST(EngineKernelPaths, LateReverbGivesTheScalarBitsWhateverHappensBetweenCalls)
{
    const Stereo in = burstNoise();
    for (const auto& between : kLateBetweenCalls) {
        const Stereo scalar = renderWithChanges(KernelPath::scalar, between, in);
        for (const KernelPath path : kLanePaths) {
            if (!kernelPathAvailable(path))
                continue;
            const Stereo lanes = renderWithChanges(path, between, in);
            EXPECT_EQ(firstDifference(lanes.left, scalar.left), -1) << between.what << ", " << kernelPathName(path) << ", left";
            EXPECT_EQ(firstDifference(lanes.right, scalar.right), -1)
                << between.what << ", " << kernelPathName(path) << ", right";
        }
    }
}

// The lane loop keeps the lines' positions and last outputs and the shelves'
// state to itself between calls; what the model shows of them must still be
// where the scalar loop leaves them.
TEST(EngineKernelPaths, LateReverbStateReadsAsTheScalarLoopLeavesIt)
{
    const Stereo in = burstNoise();
    const auto renderAndKeep = [&](KernelPath path) {
        const KernelPathScope scope(path, ChunkApproach::any);
        auto model = std::make_unique<fdnrev2_f>();
        model->setSampleRate(kRate);
        std::vector<float> outL(64), outR(64);
        for (long at = 0; at + 64 <= 48000; at += 64)
            model->processreplace(in.left.data() + at, in.right.data() + at, outL.data(), outR.data(), 64);
        return model;
    };
    const auto same = [](const auto& a, const auto& b, const char* what, int k, KernelPath path) {
        EXPECT_EQ(a.readIndex, b.readIndex) << what << " " << k << ", " << kernelPathName(path);
        EXPECT_EQ(a.writeIndex, b.writeIndex) << what << " " << k << ", " << kernelPathName(path);
        EXPECT_EQ(std::memcmp(&a.lastOut, &b.lastOut, sizeof(float)), 0) << what << " " << k << ", " << kernelPathName(path);
    };
    const auto scalar = renderAndKeep(KernelPath::scalar);
    for (const KernelPath path : kLanePaths) {
        if (!kernelPathAvailable(path))
            continue;
        const auto lanes = renderAndKeep(path);
        for (int k = 0; k < fdnrev2_f::kLines; ++k) {
            same(lanes->networkState().loopAp[k], scalar->networkState().loopAp[k], "loop allpass", k, path);
            same(lanes->networkState().line[k], scalar->networkState().line[k], "line", k, path);
        }
        for (int k = 0; k < fdnrev2_f::kLines; ++k) {
            for (const auto shelves : {&fdnrev2_state::lowShelf, &fdnrev2_state::highShelf}) {
                const biquadsec_f& a = (lanes->extendedState().*shelves)[k];
                const biquadsec_f& b = (scalar->extendedState().*shelves)[k];
                const float stateA[] = {a.x1, a.x2, a.y1, a.y2};
                const float stateB[] = {b.x1, b.x2, b.y1, b.y2};
                EXPECT_EQ(std::memcmp(stateA, stateB, sizeof stateA), 0) << "shelf " << k << ", " << kernelPathName(path);
            }
        }
        for (int k = 0; k < fdnrev2_f::kDiffusers; ++k) {
            same(lanes->extendedState().diffL[k], scalar->extendedState().diffL[k], "left diffuser", k, path);
            same(lanes->extendedState().diffR[k], scalar->extendedState().diffR[k], "right diffuser", k, path);
        }
    }
}
