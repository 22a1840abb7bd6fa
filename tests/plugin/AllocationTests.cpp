// The audio thread must not allocate: every operator new made while a block
// is processed is counted here.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void* countedAllocation (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingAllocations)
        ++allocationCount;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace testsupport;

namespace
{
struct Automation
{
    const char* what;
    std::function<void (MorrowglassHallAudioProcessor&, int block)> change;
};

int allocationsWhileProcessing (const Automation& automation)
{
    MorrowglassHallAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (7);

    auto fill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
    };

    // Warm-up: the first snapshot resizes the engines for the room.
    for (int block = 0; block < 8; ++block)
    {
        fill();
        processor.processBlock (buffer, midi);
    }

    int total = 0;
    for (int block = 0; block < 400; ++block)
    {
        automation.change (processor, block);
        fill();
        allocationCount = 0;
        countingAllocations = true;
        processor.processBlock (buffer, midi);
        countingAllocations = false;
        total += allocationCount;
    }
    return total;
}
} // namespace

TEST (RealTime, ProcessingAllocatesNothingWhateverIsAutomated)
{
    auto sweep = [] (const char* id, float low, float high)
    {
        return [=] (MorrowglassHallAudioProcessor& p, int block) { setPlain (p, id, block % 2 ? low : high); };
    };

    const Automation cases[] = {
        { "steady state", [] (MorrowglassHallAudioProcessor&, int) {} },
        { "cut filter glide", sweep ("eqHiCut", 3000.0f, 12000.0f) },
        { "input cut glide", sweep ("inLoCut", 20.0f, 400.0f) },
        { "air glide", sweep ("colorAir", 0.0f, 100.0f) },
        { "warmth", sweep ("colorWarmth", 10.0f, 90.0f) },
        { "mix", sweep ("mix", 10.0f, 90.0f) },
        { "focus", sweep ("focusStrength", 0.0f, 80.0f) },
        { "decay", sweep ("decay", 1.0f, 12.0f) },
        { "damping", sweep ("dampingHiFreq", 2000.0f, 9000.0f) },
        { "low damping", sweep ("dampingLoMult", 0.3f, 0.9f) },
        { "modulation", sweep ("modRate", 0.2f, 4.0f) },
        { "modulation depth", sweep ("modDepth", 0.0f, 60.0f) },
        { "pre-delay", sweep ("preDelay", 10.0f, 120.0f) },
        { "pre-delay to its limits", sweep ("preDelay", 0.0f, 250.0f) },
        { "wander", sweep ("wanderHz", 0.1f, 3.0f) },
        { "wander to its limits", sweep ("wanderHz", 0.0f, 5.0f) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (allocationsWhileProcessing (c), 0) << c.what;
}
