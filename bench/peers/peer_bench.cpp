// The product beside the reverbs Linux users already have, in one small block
// host: REV1 (rev-plugins' eight-line FDN reverb), GVerb (swh-plugins), TAP
// Reverberator (tap-plugins) and Calf Reverb (calf-plugins), and the built
// LV2 bundle at warmth 0 and at 50 %. Every one gets the same 48 kHz stereo
// noise (GVerb, which has one input, its left channel) at the same block
// length, in alternating rounds (each contender once per round, in turn), so
// a change of the machine's load or clock during the run falls on all of them
// alike. A round times the processing loop alone with the thread's CPU clock;
// the figures are the median of the rounds. Pin the program to one core
// (taskset) so that every contender runs on the same caches:
// scripts/bench-peers.sh does.
//
// usage: peer_bench --bundle PATH [--block N] [--seconds S] [--rounds R]
//        (defaults: block 512, 9 rounds of 10 s)
//        peer_bench --bundle PATH --check
// --check loads every contender, runs a second of noise through each and
// fails unless all output is finite and differs from the input.
#include "../round_timing.h"
#include "ladspa_reverb.h"
#include "lv2_reverb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace peerbench;

constexpr double kSampleRate = 48000.0;

enum class Format { ladspa, lv2 };

// Who runs, at which settings: each plug-in's own defaults (none of them is
// bypassed or dry by default), the product with warmth off and at 50 %.
struct Contender
{
    const char* name;
    const char* shortName;  // column heading of the ratios
    Format format;
    const char* where;  // LADSPA library file, or LV2 URI
    const char* label;  // LADSPA label
    bool isProduct;
    Settings settings;
};

const std::vector<Contender>& contenders()
{
    static const std::vector<Contender> table = {
        { "REV1 (rev-plugins)", "REV1", Format::ladspa, "zita-reverbs.so", "zita-reverb", false, {} },
        { "GVerb (swh-plugins)", "GVerb", Format::ladspa, "gverb_1216.so", "gverb", false, {} },
        { "TAP Reverberator (tap-plugins)", "TAP", Format::ladspa, "tap_reverb.so", "tap_reverb", false, {} },
        { "Calf Reverb (calf-plugins)", "Calf", Format::lv2, "http://calf.sourceforge.net/plugins/Reverb", "", false, {} },
        { "Morrowglass Hall, warmth 0", "", Format::lv2, MORROWGLASS_LV2_URI, "", true, { { "colorWarmth", 0.0f } } },
        { "Morrowglass Hall, warmth 50 %", "", Format::lv2, MORROWGLASS_LV2_URI, "", true, { { "colorWarmth", 50.0f } } },
    };
    return table;
}

struct Options
{
    std::string bundle;
    int block = 512;
    double seconds = 10.0;
    int rounds = 9;
    bool check = false;
};

[[noreturn]] void usage(const char* message)
{
    std::fprintf(stderr, "peer_bench: %s\nusage: peer_bench --bundle PATH [--block N] [--seconds S] [--rounds R] [--check]\n",
                 message);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage((arg + " needs a value").c_str());
            return argv[++i];
        };
        if (arg == "--bundle")
            o.bundle = value();
        else if (arg == "--block")
            o.block = std::atoi(value());
        else if (arg == "--seconds")
            o.seconds = std::atof(value());
        else if (arg == "--rounds")
            o.rounds = std::atoi(value());
        else if (arg == "--check")
            o.check = true;
        else
            usage(("unknown option " + arg).c_str());
    }
    if (o.bundle.empty())
        usage("--bundle names the built LV2 bundle");
    if (o.block < 1 || o.block > 65536 || !(o.seconds > 0.0) || o.rounds < 1)
        usage("block, seconds and rounds must be positive");
    if (char* absolute = realpath(o.bundle.c_str(), nullptr)) {
        o.bundle = absolute;
        std::free(absolute);
    } else {
        usage(("no bundle at " + o.bundle).c_str());
    }
    return o;
}

// Uniform noise at -10.8 dBFS RMS, the channels independent, a whole number
// of blocks about a second long that the rounds loop over.
struct Noise
{
    std::vector<float> left, right;
    int blocks;
};

Noise makeNoise(int block)
{
    Noise n;
    n.blocks = std::max(1, static_cast<int>(kSampleRate) / block);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (auto* channel : { &n.left, &n.right }) {
        channel->resize(static_cast<std::size_t>(n.blocks) * block);
        for (auto& s : *channel)
            s = dist(rng);
    }
    return n;
}

struct Loaded
{
    const Contender* contender;
    std::unique_ptr<HostedReverb> reverb;
    std::vector<float> outL, outR;
    std::vector<double> nsPerFrame;  // one per round
    double changeEnergy = 0.0;  // of output minus input, last block
    bool finite = true;
};

// Runs `blockCount` blocks of the noise through one contender, starting at
// block `first` of the loop. Returns the CPU nanoseconds of the loop.
std::int64_t runBlocks(Loaded& c, const Noise& noise, int block, long first, long blockCount)
{
    const std::int64_t start = benchclock::threadCpuNanoseconds();
    for (long b = first; b < first + blockCount; ++b) {
        const std::size_t at = static_cast<std::size_t>(b % noise.blocks) * block;
        c.reverb->connect(noise.left.data() + at, noise.right.data() + at, c.outL.data(), c.outR.data());
        c.reverb->run(static_cast<std::uint32_t>(block));
    }
    return benchclock::threadCpuNanoseconds() - start;
}

// The last block's output, which block `lastBlock` of the noise went into:
// finite, and how far from the input (the plug-in did something to it).
void inspectOutput(Loaded& c, const Noise& noise, int block, long lastBlock)
{
    const std::size_t at = static_cast<std::size_t>(lastBlock % noise.blocks) * block;
    for (int i = 0; i < block; ++i) {
        const float outs[2] = { c.outL[i], c.outR[i] };
        const float ins[2] = { noise.left[at + i], noise.right[at + i] };
        for (int ch = 0; ch < 2; ++ch) {
            c.finite = c.finite && std::isfinite(outs[ch]);
            const double change = static_cast<double>(outs[ch]) - ins[ch];
            c.changeEnergy += change * change;
        }
    }
}

void printFigures(const std::vector<Loaded>& loaded)
{
    std::printf("\n%-32s %12s %12s %12s\n", "", "ns/frame", "fastest", "x real time");
    std::printf("%-32s %12s %12s %12s\n", "", "(median)", "round", "(median)");
    for (const auto& c : loaded) {
        const double ns = benchclock::median(c.nsPerFrame);
        const double fastest = *std::min_element(c.nsPerFrame.begin(), c.nsPerFrame.end());
        std::printf("%-32s %12.2f %12.2f %12.0f\n", c.contender->name, ns, fastest, 1e9 / kSampleRate / ns);
    }

    std::printf("\nproduct time / peer time per frame (medians; below 1.00 the product is faster):\n%-32s", "");
    for (const auto& peer : loaded)
        if (!peer.contender->isProduct)
            std::printf(" %8s", peer.contender->shortName);
    std::printf("\n");
    for (const auto& product : loaded) {
        if (!product.contender->isProduct)
            continue;
        std::printf("%-32s", product.contender->name);
        for (const auto& peer : loaded)
            if (!peer.contender->isProduct)
                std::printf(" %8.2f", benchclock::median(product.nsPerFrame) / benchclock::median(peer.nsPerFrame));
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    const int block = options.check ? 512 : options.block;
    const Noise noise = makeNoise(block);

    Lv2Host lv2(kSampleRate, block, { options.bundle });
    std::vector<Loaded> loaded;
    for (const auto& contender : contenders()) {
        std::string error;
        Loaded c { &contender, nullptr, std::vector<float>(block), std::vector<float>(block), {} };
        c.reverb = contender.format == Format::ladspa
                       ? loadLadspaReverb(contender.where, contender.label, kSampleRate, contender.settings, error)
                       : lv2.load(contender.where, contender.isProduct ? options.bundle : std::string(), contender.settings, error);
        if (!c.reverb) {
            std::fprintf(stderr, "peer_bench: %s: %s\n", contender.name, error.c_str());
            return 1;
        }
        loaded.push_back(std::move(c));
    }

    // A second of noise first, untimed: the lines fill and every plug-in has
    // done its first-block work before a round is timed.
    for (auto& c : loaded)
        runBlocks(c, noise, block, 0, noise.blocks);

    if (options.check) {
        int failures = 0;
        for (auto& c : loaded) {
            inspectOutput(c, noise, block, noise.blocks - 1);
            const bool ok = c.finite && c.changeEnergy > 0.0;
            std::printf("%-32s %s (energy of output - input in the last block: %.3g)\n", c.contender->name,
                        ok ? "ok" : (c.finite ? "FAILED: output equals input" : "FAILED: not finite"), c.changeEnergy);
            failures += ok ? 0 : 1;
        }
        return failures == 0 ? 0 : 1;
    }

    const long blocksPerRound = std::max(1L, std::lround(options.seconds * kSampleRate / block));
    const double framesPerRound = static_cast<double>(blocksPerRound) * block;
    std::printf("peer_bench: 48 kHz stereo noise, block %d, %d alternating rounds of %.3g s each;\n"
                "CPU time of the processing loop on the thread's clock\n",
                block, options.rounds, framesPerRound / kSampleRate);
    std::printf("%s\n", benchclock::affinityNote().c_str());

    for (int round = 0; round < options.rounds; ++round)
        for (auto& c : loaded) {
            const std::int64_t ns = runBlocks(c, noise, block, static_cast<long>(round) * blocksPerRound, blocksPerRound);
            c.nsPerFrame.push_back(static_cast<double>(ns) / framesPerRound);
        }

    bool allFinite = true;
    const long lastBlock = static_cast<long>(options.rounds) * blocksPerRound - 1;
    for (auto& c : loaded) {
        inspectOutput(c, noise, block, lastBlock);
        if (!c.finite)
            std::fprintf(stderr, "peer_bench: %s: output not finite\n", c.contender->name);
        allFinite = allFinite && c.finite;
    }
    printFigures(loaded);
    return allFinite ? 0 : 1;
}
