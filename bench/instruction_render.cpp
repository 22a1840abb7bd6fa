// The render that scripts/bench-instructions.sh runs under callgrind to count
// the instructions of processBlock per stereo frame.
//
// A fresh processor (default hall and parameter defaults, warmth as given) at
// 48 kHz stereo, block 512 (or --block), renders 10 s of white noise at -12 dBFS peak that
// is gated 0.5 s on, 0.5 s off, and then its tail: silent blocks until a whole
// block's output stays below -90 dBFS, at most 30 s, as the command-line
// tool's render does. The gate makes the count include the quiet stretches in
// which the focus ducker and the engine see silence, the tail the part of a
// render that follows the last input.
//
// --block N renders in blocks of N frames instead of 512, to compare the cost
// per frame across block sizes.
//
// --automate-decay moves the decay parameter before every block (between
// 1.5 s and 3.5 s, never the same value twice in a row), so that every block
// applies a settings change: callgrind's count of applySettings divided by
// the "changes" line is the cost of one change.
//
// --approach any|noBlocks|pairs narrows the ways the engine's lane loops may
// run a chunk (kernel_path.h), to weigh what each way saves; --room PERCENT
// sets Space Size (the smallest rooms are where the block ways give way).
//
// --kernels scalar|sse2|avx2|avx512|best runs the engine's loops of that instruction
// set (best, the default: the fastest this processor has), so that the counts of every
// build can be compared; asking for one the processor lacks is an error.
//
// Prints "kernels NAME", "frames N" and "changes N" (settings changes made
// by --automate-decay) on standard output (every frame given to processBlock,
// tail included); the script divides the collected count by it. Everything is
// deterministic, so two runs execute the same instructions.
#include "PluginProcessor.h"
#include "hallverb/kernel_path.h"

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kChannels = 2;
constexpr int kDefaultBlockSize = 512;
constexpr double kNoiseSeconds = 10.0;
constexpr double kGateSeconds = 0.5;
constexpr double kMaxTailSeconds = 30.0;
constexpr float kNoisePeakDb = -12.0f;
constexpr float kTailFloorDb = -90.0f;

void setParameter(MorrowglassHallAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getParameterTree().getParameter(id);
    if (p == nullptr) {
        std::fprintf(stderr, "instruction_render: no parameter '%s'\n", id);
        std::exit(1);
    }
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

// The whole input: noise in the open halves of each gate period, silence in
// the closed ones.
juce::AudioBuffer<float> gatedNoise()
{
    const int frames = static_cast<int>(kNoiseSeconds * kSampleRate);
    const int gateFrames = static_cast<int>(kGateSeconds * kSampleRate);
    const float peak = juce::Decibels::decibelsToGain(kNoisePeakDb);

    juce::AudioBuffer<float> input(kChannels, frames);
    juce::Random random(20240517);
    for (int i = 0; i < frames; ++i) {
        const bool open = (i / gateFrames) % 2 == 0;
        for (int c = 0; c < kChannels; ++c)
            input.setSample(c, i, open ? peak * (2.0f * random.nextFloat() - 1.0f) : 0.0f);
    }
    return input;
}

struct Rendered {
    long frames = 0;
    long changes = 0;
};

// The decay before block number `block`: a sweep up and down in steps of
// 10 ms, never the same value for two blocks in a row.
float automatedDecay(long block)
{
    const long step = block % 400;
    return 1.5f + 0.01f * static_cast<float>(step < 200 ? step : 400 - step);
}

Rendered render(float warmthPercent, int blockSize, bool automateDecay, float roomPercent)
{
    MorrowglassHallAudioProcessor processor;
    processor.setPlayConfigDetails(kChannels, kChannels, kSampleRate, blockSize);
    setParameter(processor, "colorWarmth", warmthPercent);
    if (roomPercent >= 0.0f)
        setParameter(processor, "roomSize", roomPercent);
    processor.prepareToPlay(kSampleRate, blockSize);

    const auto input = gatedNoise();
    juce::AudioBuffer<float> block(kChannels, blockSize);
    juce::MidiBuffer midi;
    Rendered result;
    long& frames = result.frames;
    long blocks = 0;
    const auto beforeBlock = [&] {
        if (automateDecay) {
            setParameter(processor, "decay", automatedDecay(blocks));
            ++result.changes;
        }
        ++blocks;
    };

    for (int start = 0; start < input.getNumSamples(); start += blockSize) {
        const int n = juce::jmin(blockSize, input.getNumSamples() - start);
        block.setSize(kChannels, n, false, false, true);
        for (int c = 0; c < kChannels; ++c)
            block.copyFrom(c, 0, input, c, start, n);
        beforeBlock();
        processor.processBlock(block, midi);
        frames += n;
    }

    const float floor = juce::Decibels::decibelsToGain(kTailFloorDb);
    const long maxTailFrames = static_cast<long>(kMaxTailSeconds * kSampleRate);
    for (long tail = 0; tail < maxTailFrames; tail += blockSize) {
        block.setSize(kChannels, blockSize, false, false, true);
        block.clear();
        beforeBlock();
        processor.processBlock(block, midi);
        frames += blockSize;
        if (block.getMagnitude(0, blockSize) < floor)
            break;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    float warmth = 0.0f;
    int blockSize = kDefaultBlockSize;
    bool automateDecay = false;
    float roomPercent = -1.0f;
    hallverb::ChunkApproach approach = hallverb::ChunkApproach::any;
    hallverb::KernelPath kernels = hallverb::bestKernelPath();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--warmth") == 0 && i + 1 < argc) {
            warmth = static_cast<float>(std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--block") == 0 && i + 1 < argc) {
            blockSize = std::atoi(argv[++i]);
            if (blockSize < 1) {
                std::fprintf(stderr, "instruction_render: block size must be at least 1\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--automate-decay") == 0) {
            automateDecay = true;
        } else if (std::strcmp(argv[i], "--room") == 0 && i + 1 < argc) {
            roomPercent = static_cast<float>(std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--approach") == 0 && i + 1 < argc) {
            const char* name = argv[++i];
            bool known = false;
            for (const hallverb::ChunkApproach a : hallverb::kChunkApproaches) {
                if (std::strcmp(name, hallverb::chunkApproachName(a)) == 0) {
                    approach = a;
                    known = true;
                }
            }
            if (!known) {
                std::fprintf(stderr, "instruction_render: unknown approach '%s'\n", name);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--kernels") == 0 && i + 1 < argc) {
            const char* name = argv[++i];
            if (std::strcmp(name, "best") == 0) {
                kernels = hallverb::bestKernelPath();
            } else if (!hallverb::kernelPathNamed(name, kernels)) {
                std::fprintf(stderr, "instruction_render: unknown kernels '%s'\n", name);
                return 2;
            }
            if (!hallverb::kernelPathAvailable(kernels)) {
                std::fprintf(stderr, "instruction_render: this build or processor has no %s loops\n", name);
                return 1;
            }
        } else {
            std::fprintf(stderr, "usage: instruction_render [--warmth PERCENT] [--block FRAMES] [--automate-decay] [--room PERCENT] [--approach any|noBlocks|pairs] [--kernels scalar|sse2|avx2|avx512|best]\n");
            return 2;
        }
    }
    hallverb::selectKernelPath(kernels);
    hallverb::selectChunkApproach(approach);

    // The parameter tree and its listeners need the framework runtime, as in
    // a host.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const hallverb::KernelPath active = hallverb::activeKernelPath();
    std::printf("kernels %s\n", hallverb::kernelPathName(active));
    const Rendered rendered = render(warmth, blockSize, automateDecay, roomPercent);
    std::printf("frames %ld\n", rendered.frames);
    std::printf("changes %ld\n", rendered.changes);
    return 0;
}
