/*
 * Runs plugin_bench's two sweeps over prepared processor instances and prints a table of medians
 * for each. parseSweepOptions fills SweepOptions from the command line. runBlockSweep builds one
 * Track per block size, and runInstanceSweep builds one group of Tracks per instance count; each
 * warms every group before any timing. The timed loop then visits the groups in turn, once per
 * round, through runGroup, which reads the thread's CPU clock around a whole group's loop. Each
 * round stores nanoseconds per frame, and the exit status says whether every track's last output
 * block was finite.
 */
#include "plugin_sweeps.h"

#include "hallverb/kernel_path.h"
#include "processor_setup.h"
#include "round_timing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace pluginsweeps {
namespace {

using benchsetup::kChannels;
using benchsetup::kSampleRate;

// Used when --blocks comes without a list: the powers of two from 32 to 4096.
const std::vector<int> kDefaultBlocks { 32, 64, 128, 256, 512, 1024, 2048, 4096 };

// Prints the message and the usage lines on stderr and exits with status 2, so no caller ever
// receives a bad value.
[[noreturn]] void usage(const std::string& message)
{
    std::fprintf(stderr,
                 "plugin_bench: %s\n"
                 "usage: plugin_bench [--kernels=NAME] --blocks [LIST] | --instances LIST\n"
                 "                    [--block N] [--seconds S] [--rounds R] [--warmth PERCENT]\n",
                 message.c_str());
    std::exit(2);
}

// Splits comma-separated text into integers in [1, largest]. An empty item, trailing characters or
// an out-of-range value exits through usage, so "16,,64" fails on the empty middle item and "64x"
// fails on its trailing character.
std::vector<int> parseList(const std::string& text, int largest)
{
    std::vector<int> values;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        // strtol leaves end at the first character it did not parse, so anything but the
        // terminator after the digits counts as malformed.
        const long v = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || v < 1 || v > largest)
            usage("'" + text + "' is not a list of whole numbers from 1 to " + std::to_string(largest));
        values.push_back(static_cast<int>(v));
    }
    // Empty text yields no items at all, and so it also exits.
    if (values.empty())
        usage("an empty list");
    return values;
}

// One live instance as a host track runs it: its own input (a block of noise
// of its own), copied into the processing buffer before every block.
class Track
{
public:
    Track(int blockSize, float warmthPercent, unsigned seed)
        : processor_(benchsetup::preparedProcessor(blockSize, warmthPercent)),
          input_(benchsetup::makeNoise(blockSize, seed)),
          buffer_(kChannels, blockSize)
    {}

    // processBlock works in place on buffer_, so the input is copied in again each time; every
    // block then processes the track's own noise rather than its previous output.
    void processNextBlock()
    {
        for (int c = 0; c < kChannels; ++c)
            buffer_.copyFrom(c, 0, input_, c, 0, input_.getNumSamples());
        processor_->processBlock(buffer_, midi_);
    }

    // Only the most recent block is checked, because buffer_ holds just that one.
    bool outputFinite() const
    {
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < buffer_.getNumSamples(); ++i)
                if (!std::isfinite(buffer_.getSample(c, i)))
                    return false;
        return true;
    }

    int blockSize() const { return buffer_.getNumSamples(); }

private:
    std::unique_ptr<MorrowglassHallAudioProcessor> processor_;
    juce::AudioBuffer<float> input_;
    juce::AudioBuffer<float> buffer_;
    juce::MidiBuffer midi_;
};

// The number of blocks that covers `seconds` of audio at 48 kHz, rounded and at least 1. For
// example, 4 s at block 512 is 192000 / 512 = 375 blocks, and 0.001 s at block 4096 rounds to 0
// and becomes 1.
long blocksFor(double seconds, int blockSize) { return std::max(1L, std::lround(seconds * kSampleRate / blockSize)); }

// Runs every track of a group for `blocks` blocks, round-robin block by
// block; returns the CPU nanoseconds of the loop.
std::int64_t runGroup(std::vector<std::unique_ptr<Track>>& group, long blocks)
{
    // The clock is read only around the whole loop, never per block.
    const std::int64_t start = benchclock::threadCpuNanoseconds();
    for (long b = 0; b < blocks; ++b)
        for (auto& track : group)
            track->processNextBlock();
    return benchclock::threadCpuNanoseconds() - start;
}

// A second of audio per track, untimed: the lines fill, and first-block
// work is done before any round is timed.
void warmUp(std::vector<std::unique_ptr<Track>>& group) { runGroup(group, blocksFor(1.0, group.front()->blockSize())); }

// Stops at the first track whose output is not finite and prints a single message.
bool allFinite(const std::vector<std::vector<std::unique_ptr<Track>>>& groups)
{
    for (const auto& group : groups)
        for (const auto& track : group)
            if (!track->outputFinite()) {
                std::fprintf(stderr, "plugin_bench: output not finite\n");
                return false;
            }
    return true;
}

void printHeading(const char* sweep, const SweepOptions& o)
{
    // The heading states 48 kHz stereo, which matches benchsetup's kSampleRate and kChannels.
    std::printf("plugin_bench %s: 48 kHz stereo noise, warmth %g %%, engine loops %s, %d alternating rounds of %g s\n"
                "of audio per instance; CPU time of the processing loop on the thread's clock; %s\n",
                sweep, o.warmthPercent, hallverb::kernelPathName(hallverb::activeKernelPath()), o.rounds, o.seconds,
                benchclock::affinityNote().c_str());
}

// Seconds of audio produced per second of CPU. One frame lasts 1e9 / 48000 ≈ 20833 ns, so a cost
// of 20.83 ns per frame gives about 1000 times real time.
double realTimeFactor(double nsPerFrame) { return 1e9 / kSampleRate / nsPerFrame; }

}  // namespace

// Later arguments overwrite earlier ones, and only --blocks or --instances makes the command line
// a sweep. The first unrecognised argument is rejected only for a sweep; otherwise the function
// returns false without complaint.
bool parseSweepOptions(int argc, char** argv, SweepOptions& o)
{
    bool sweep = false;
    std::string unknown;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasNext = i + 1 < argc;
        // Takes the next argument as this option's value and advances i past it, or exits when the
        // option is the last argument.
        auto value = [&]() -> std::string {
            if (!hasNext)
                usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--blocks") {
            // The list is optional: a bare --blocks sweeps the default sizes.
            o.blocks = hasNext && argv[i + 1][0] != '-' ? parseList(argv[++i], 65536) : kDefaultBlocks;
            sweep = true;
        } else if (arg == "--instances") {
            o.instances = parseList(value(), 1024);
            sweep = true;
        } else if (arg == "--block") {
            // Parsing it as a list reuses the range check; only the first item is kept, so
            // "--block 256,512" gives 256.
            o.block = parseList(value(), 65536).front();
        } else if (arg == "--seconds") {
            // atof gives 0 for text that is not a number, and the check below rejects 0 for a
            // sweep.
            o.seconds = std::atof(value().c_str());
        } else if (arg == "--rounds") {
            o.rounds = parseList(value(), 1000).front();
        } else if (arg == "--warmth") {
            o.warmthPercent = static_cast<float>(std::atof(value().c_str()));
        } else if (unknown.empty()) {
            unknown = arg;
        }
    }
    if (sweep && !unknown.empty())
        usage("unknown option " + unknown);
    // The negated comparison also rejects a NaN.
    if (sweep && !(o.seconds > 0.0))
        usage("--seconds must be positive");
    return sweep;
}

int runBlockSweep(const SweepOptions& o)
{
    std::vector<std::vector<std::unique_ptr<Track>>> groups;  // one track per block size
    for (int block : o.blocks) {
        groups.emplace_back();
        // Every block size uses seed 1234.
        groups.back().push_back(std::make_unique<Track>(block, o.warmthPercent, 1234));
        warmUp(groups.back());
    }

    std::vector<std::vector<double>> nsPerFrame(o.blocks.size());
    for (int round = 0; round < o.rounds; ++round)
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // The block count differs per size so that each round covers about o.seconds of audio
            // at every size. Dividing by blocks times the block size gives nanoseconds per frame.
            const long blocks = blocksFor(o.seconds, o.blocks[g]);
            const double ns = static_cast<double>(runGroup(groups[g], blocks));
            nsPerFrame[g].push_back(ns / (static_cast<double>(blocks) * o.blocks[g]));
        }

    printHeading("--blocks", o);
    // The index of the largest block size, which is the reference row; if that size appears more
    // than once, the first occurrence is used.
    const std::size_t largest = static_cast<std::size_t>(std::max_element(o.blocks.begin(), o.blocks.end()) - o.blocks.begin());
    const double reference = benchclock::median(nsPerFrame[largest]);
    std::printf("\n%8s %12s %12s %16s\n", "block", "ns/frame", "x real time", "per frame against");
    const std::string against = "block " + std::to_string(o.blocks[largest]);
    std::printf("%8s %12s %12s %16s\n", "", "(median)", "(median)", against.c_str());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const double ns = benchclock::median(nsPerFrame[g]);
        // The last column is the change in per-frame cost against the largest block; 12 ns against
        // 10 ns prints +20.0%.
        std::printf("%8d %12.2f %12.0f %+15.1f%%\n", o.blocks[g], ns, realTimeFactor(ns), 100.0 * (ns / reference - 1.0));
    }
    return allFinite(groups) ? 0 : 1;
}

int runInstanceSweep(const SweepOptions& o)
{
    std::vector<std::vector<std::unique_ptr<Track>>> groups;  // one group per instance count
    // The seed keeps counting across groups, so every track in the sweep gets noise of its own.
    unsigned seed = 1;
    for (int count : o.instances) {
        groups.emplace_back();
        for (int i = 0; i < count; ++i)
            groups.back().push_back(std::make_unique<Track>(o.block, o.warmthPercent, seed++));
        warmUp(groups.back());
    }

    // The block size is fixed in this sweep, so every group runs the same number of blocks.
    const long blocks = blocksFor(o.seconds, o.block);
    std::vector<std::vector<double>> nsPerFrame(groups.size());  // per frame of one instance
    for (int round = 0; round < o.rounds; ++round)
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const double ns = static_cast<double>(runGroup(groups[g], blocks));
            // Also dividing by the group's instance count gives the cost per frame of one
            // instance. For 16 instances running 375 blocks of 512, there are 3,072,000
            // instance-frames, so 30.72 ms of CPU is 10 ns per frame.
            nsPerFrame[g].push_back(ns / (static_cast<double>(blocks) * o.block * o.instances[g]));
        }

    printHeading("--instances", o);
    std::printf("block %d; x real time per instance-core: the seconds of audio all instances together make per\n"
                "second of one core, i.e. how many such instances one core holds in real time\n",
                o.block);
    const std::size_t fewest = static_cast<std::size_t>(std::min_element(o.instances.begin(), o.instances.end()) - o.instances.begin());
    const double reference = benchclock::median(nsPerFrame[fewest]);
    std::printf("\n%10s %14s %14s %14s\n", "instances", "ns/frame", "x real time", "loss against");
    // The header names the reference count and uses "instance" when that count is 1.
    std::printf("%10s %14s %14s %14s\n", "", "per instance", "per inst.-core", (std::to_string(o.instances[fewest]) + " instance" + (o.instances[fewest] == 1 ? "" : "s")).c_str());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const double ns = benchclock::median(nsPerFrame[g]);
        // The loss is the share of throughput lost against the fewest instances; 10 ns there and
        // 12.5 ns here prints 20.0%, since 1 - 10 / 12.5 = 0.2.
        std::printf("%10d %14.2f %14.0f %13.1f%%\n", o.instances[g], ns, realTimeFactor(ns), 100.0 * (1.0 - reference / ns));
    }
    return allFinite(groups) ? 0 : 1;
}

}  // namespace pluginsweeps
