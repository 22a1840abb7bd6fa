// The warmth curve's tanh on four SSE2 lanes, and on eight AVX2 lanes where
// the processor has them, against the C library's tanhf over every one of the
// 2^32 float bit patterns (zeros, denormals, infinities and NaNs included),
// bit for bit: once in the default floating-point mode and once in the mode
// the processor renders in (flush-to-zero and denormals-are-zero, as
// juce::ScopedNoDenormals sets them). Nothing less than every input shows
// that the lanes leave no output bit of the scalar curve behind. The range is
// cut into batches shared by one thread per core; the library runs once per
// input for both widths.
#include "TanhLanes.h"
#include "WarmthCurveWide.h"
#include "hallverb/kernel_path.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#if defined(__SSE2__)
namespace
{
constexpr std::uint64_t everyFloat = std::uint64_t { 1 } << 32;
constexpr std::uint32_t batchSize = 1 << 16;

/** How many inputs differ, and one of them with both results. */
struct Mismatches
{
    std::atomic<std::uint64_t> count { 0 };
    std::uint32_t input = 0, lanes = 0, library = 0;
};

float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

std::uint32_t toBits (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

/** The lane widths to check: four everywhere, eight where the processor can. */
struct Widths
{
    bool eight = false;
    Mismatches four, eightLanes;
};

bool eightLanesRunHere()
{
   #if defined(STAGELANES_WIDE)
    return hallverb::kernelPathAvailable (hallverb::KernelPath::avx2);
   #else
    return false;
   #endif
}

void countMismatches (std::uint32_t first, const float* lanes, const float* library, Mismatches& mismatches)
{
    if (std::memcmp (lanes, library, batchSize * sizeof (float)) == 0)
        return;

    for (std::uint32_t i = 0; i < batchSize; ++i)
    {
        if (toBits (lanes[i]) != toBits (library[i]) && mismatches.count.fetch_add (1) == 0)
        {
            mismatches.input = first + i;
            mismatches.lanes = toBits (lanes[i]);
            mismatches.library = toBits (library[i]);
        }
    }
}

/** Compares one batch of consecutive bit patterns starting at `first`. */
void compareBatch (std::uint32_t first, float* inputs, float* lanes, float* library, Widths& widths)
{
    for (std::uint32_t i = 0; i < batchSize; ++i)
        inputs[i] = fromBits (first + i);

    for (std::uint32_t i = 0; i < batchSize; ++i)
        library[i] = std::tanh (inputs[i]);

    for (std::uint32_t i = 0; i < batchSize; i += 4)
        _mm_storeu_ps (lanes + i, tanhlanes::tanh (_mm_loadu_ps (inputs + i)));

    countMismatches (first, lanes, library, widths.four);

   #if defined(STAGELANES_WIDE)
    if (widths.eight)
    {
        tanhlanes::tanhEightLanes (inputs, lanes, (int) batchSize);
        countMismatches (first, lanes, library, widths.eightLanes);
    }
   #endif
}

/** Every float through the library and the lanes, batches handed out to one
    thread per core. */
void compareEveryFloat (bool processorMode, Widths& widths)
{
    std::atomic<std::uint64_t> nextBatch { 0 };
    const auto threadCount = std::max (1u, std::thread::hardware_concurrency());

    auto work = [&]
    {
        // The floating-point mode belongs to the thread: each sets its own.
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (processorMode)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        std::vector<float> inputs (batchSize), lanes (batchSize), library (batchSize);

        for (auto batch = nextBatch++; batch * batchSize < everyFloat; batch = nextBatch++)
            compareBatch ((std::uint32_t) (batch * batchSize), inputs.data(), lanes.data(), library.data(), widths);
    };

    std::vector<std::thread> threads;
    for (unsigned t = 1; t < threadCount; ++t)
        threads.emplace_back (work);
    work();
    for (auto& thread : threads)
        thread.join();
}

void expectNone (const Mismatches& mismatches, const char* what)
{
    EXPECT_EQ (mismatches.count.load(), 0u)
        << what << "; for one, input 0x" << std::hex << mismatches.input << " (" << fromBits (mismatches.input)
        << "): lanes 0x" << mismatches.lanes << ", library 0x" << mismatches.library;
}
} // namespace

TEST (StageLanes, TanhLanesGiveTheCLibraryBitsForEveryFloat)
{
    if constexpr (! tanhlanes::matchesCLibrary)
        GTEST_SKIP() << "this C library's tanhf is not the one the lanes reproduce; the warmth lanes call it instead";

    const auto eight = eightLanesRunHere();
    if (! eight)
        std::cerr << "[          ] this processor has no AVX2: the eight-lane tanh is not compared\n";

    for (const bool processorMode : { false, true })
    {
        Widths widths;
        widths.eight = eight;
        compareEveryFloat (processorMode, widths);

        const auto* mode = processorMode ? "flush-to-zero and denormals-are-zero" : "default mode";
        expectNone (widths.four, (std::string ("four lanes, ") + mode).c_str());
        if (eight)
            expectNone (widths.eightLanes, (std::string ("eight lanes, ") + mode).c_str());
    }
}
#endif
