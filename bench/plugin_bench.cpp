// Cost of the whole processor (processBlock) at 48 kHz stereo with a freshly
// constructed instance, i.e. the default hall and its parameter defaults:
// block sizes 64, 512 and 4096 with warmth off and at 50 %, and a case in
// which every block carries a new settings snapshot. Also reports the heap one
// instance takes once it is constructed and prepared, at 48 and 192 kHz.
//
// With --blocks or --instances it runs one of the sweeps in plugin_sweeps.h
// instead: the cost per frame over block sizes, or many live instances
// round-robin.
#include "PluginProcessor.h"
#include "hallverb/kernel_path.h"
#include "plugin_sweeps.h"
#include "processor_setup.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

//==============================================================================
// Heap accounting. Every operator new of the program comes through here; only
// while the flag is set are the bytes counted, so the framework runtime and the
// benchmark library do not end up in the figure of one instance.
namespace heapcount {

std::atomic<bool> counting { false };
std::atomic<std::size_t> bytesRequested { 0 };
std::atomic<std::size_t> allocations { 0 };

void* allocate(std::size_t size, std::size_t alignment) noexcept
{
    if (size == 0)
        size = 1;

    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        // aligned_alloc wants the size to be a multiple of the alignment.
        p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }

    if (p != nullptr && counting.load(std::memory_order_relaxed)) {
        bytesRequested.fetch_add(size, std::memory_order_relaxed);
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}

}  // namespace heapcount

void* operator new(std::size_t size) { return heapcount::allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return heapcount::allocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return heapcount::allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return heapcount::allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return heapcount::allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return heapcount::allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return heapcount::allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return heapcount::allocate(size, static_cast<std::size_t>(a)); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using benchsetup::kChannels;
using benchsetup::kSampleRate;
using benchsetup::makeNoise;
using benchsetup::setParameter;

constexpr int kMemoryBlockSize = 512;

struct InstanceHeap
{
    std::size_t newBytes = 0;       // requested through operator new
    std::size_t newCount = 0;
    long long mallocLiveBytes = 0;  // change of the C heap's bytes in use
};

// Construction + prepareToPlay of one instance at a sample rate. JUCE's
// HeapBlock (audio buffers among others) takes its memory from malloc, not
// operator new, so the change of the allocator's bytes in use is taken as
// well: it sees both paths and only what is still held afterwards.
InstanceHeap measureOneInstance(double sampleRate)
{
    InstanceHeap result;

    heapcount::bytesRequested = 0;
    heapcount::allocations = 0;
    const auto before = mallinfo2();
    heapcount::counting = true;

    auto processor = std::make_unique<MorrowglassHallAudioProcessor>();
    processor->prepareToPlay(sampleRate, kMemoryBlockSize);

    heapcount::counting = false;
    const auto after = mallinfo2();

    result.newBytes = heapcount::bytesRequested;
    result.newCount = heapcount::allocations;
    result.mallocLiveBytes = static_cast<long long>(after.uordblks + after.hblkhd)
                             - static_cast<long long>(before.uordblks + before.hblkhd);
    return result;
}

void reportRates(benchmark::State& state, int blockSize)
{
    // Per iteration one block of audio is made: seconds of audio per second of
    // wall time is the multiple of real time.
    state.counters["x_realtime"] = benchmark::Counter(blockSize / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["stereo_samples/s"] = benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate);
}

// Runs processBlock on noise. The input is copied in before every block
// because the processor writes its output over it; feeding the output back
// would change the signal level from block to block. The copy is a few
// hundred bytes to a few dozen kilobytes and far below the processing cost.
void runProcessor(benchmark::State& state, float warmthPercent, bool newSnapshotEachBlock)
{
    const int blockSize = static_cast<int>(state.range(0));

    const auto prepared = benchsetup::preparedProcessor(blockSize, warmthPercent);
    auto& processor = *prepared;

    const auto noise = makeNoise(blockSize);
    juce::AudioBuffer<float> buffer(kChannels, blockSize);
    juce::MidiBuffer midi;

    // Fill the lines before timing, so the measured blocks see a running tail
    // rather than silence and first-block set-up.
    for (int i = 0; i < (int) (kSampleRate / blockSize) + 1; ++i) {
        buffer.makeCopyOf(noise, true);
        processor.processBlock(buffer, midi);
    }

    // Two decay values a little apart around the default, so that each block
    // publishes a snapshot whose setters really recompute the late reverb.
    const float decays[2] = { 2.2f, 2.8f };
    int which = 0;

    for (auto _ : state) {
        if (newSnapshotEachBlock) {
            setParameter(processor, "decay", decays[which]);
            which ^= 1;
        }
        buffer.makeCopyOf(noise, true);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::DoNotOptimize(buffer.getReadPointer(1));
        benchmark::ClobberMemory();
    }

    reportRates(state, blockSize);
}

void BM_Processor_WarmthOff(benchmark::State& state) { runProcessor(state, 0.0f, false); }
void BM_Processor_Warmth50(benchmark::State& state) { runProcessor(state, 50.0f, false); }
void BM_Processor_NewSnapshotEachBlock(benchmark::State& state) { runProcessor(state, 0.0f, true); }

BENCHMARK(BM_Processor_WarmthOff)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_Processor_Warmth50)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BM_Processor_NewSnapshotEachBlock)->Arg(512);

}  // namespace

// --kernels NAME (scalar, sse2, avx2, avx512) runs the engine's loops of that
// instruction set instead of the fastest this processor has, so that two
// builds of the loops can be timed side by side in one run of the machine.
// Taken out of argv before the benchmark library reads it.
bool takeKernelsOption(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kernels=", 10) != 0)
            continue;
        hallverb::KernelPath path = hallverb::bestKernelPath();
        if (!hallverb::kernelPathNamed(argv[i] + 10, path) || !hallverb::kernelPathAvailable(path)) {
            std::fprintf(stderr, "plugin_bench: no %s loops in this build or on this processor\n", argv[i] + 10);
            return false;
        }
        hallverb::selectKernelPath(path);
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    std::fprintf(stderr, "Engine loops: %s\n", hallverb::kernelPathName(hallverb::activeKernelPath()));
    return true;
}

int main(int argc, char** argv)
{
    if (!takeKernelsOption(argc, argv))
        return 1;

    // The processor's parameter tree and its listeners need the framework
    // runtime to exist, as in a host.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    pluginsweeps::SweepOptions sweep;
    if (pluginsweeps::parseSweepOptions(argc, argv, sweep)) {
        int status = 0;
        if (!sweep.blocks.empty())
            status |= pluginsweeps::runBlockSweep(sweep);
        if (!sweep.instances.empty()) {
            if (!sweep.blocks.empty())
                std::printf("\n");
            status |= pluginsweeps::runInstanceSweep(sweep);
        }
        return status;
    }

    // Measured before any benchmark runs, so nothing else is live on the heap
    // besides the runtime itself. A first instance is made and dropped first:
    // one-time pools of the framework (string and identifier pools) would
    // otherwise be charged to the instance.
    // Preparation reserves every line for the longest settings at the
    // prepared rate, so the figure grows with the rate.
    { (void) measureOneInstance(kSampleRate); }
    for (const double rate : { 48000.0, 192000.0 }) {
        const InstanceHeap heap = measureOneInstance(rate);
        const auto khz = std::to_string(static_cast<int>(rate / 1000.0)) + "k";

        std::fprintf(stderr,
                     "Heap of one instance (construction + prepareToPlay(%g, %d)): "
                     "%zu bytes in %zu operator new calls (%.1f KiB); C heap in use grew by %lld bytes (%.1f KiB)\n",
                     rate, kMemoryBlockSize, heap.newBytes, heap.newCount, heap.newBytes / 1024.0,
                     heap.mallocLiveBytes, heap.mallocLiveBytes / 1024.0);
        benchmark::AddCustomContext("instance_heap_operator_new_bytes_" + khz, std::to_string(heap.newBytes));
        benchmark::AddCustomContext("instance_heap_malloc_live_bytes_" + khz, std::to_string(heap.mallocLiveBytes));
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
