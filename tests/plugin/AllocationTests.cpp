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

// Counts from the very first block after preparation, and counts the
// parameter changes too: hosts deliver automation on the audio thread, right
// before the block, and a hall choice then rewrites eighteen parameters there.
// The processor has run at a lower rate and a small room before, as in a
// session whose rate was raised: its lines then fit neither the new rate nor
// a larger room unless preparation reserved them.
int allocationsWhileProcessing (const Automation& automation)
{
    MorrowglassHallAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (7);

    auto fill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
    };

    setPlain (processor, "roomSize", 0.0f);
    processor.prepareToPlay (22050.0, 512);
    for (int block = 0; block < 4; ++block)
    {
        fill();
        processor.processBlock (buffer, midi);
    }

    processor.prepareToPlay (96000.0, 512);

    int total = 0;
    for (int block = 0; block < 400; ++block)
    {
        fill();
        allocationCount = 0;
        countingAllocations = true;
        automation.change (processor, block);
        processor.processBlock (buffer, midi);
        countingAllocations = false;
        total += allocationCount;
    }
    return total;
}
} // namespace

TEST (RealTime, ProcessingAllocatesNothingWhateverIsAutomated)
{
    // The ID is made a juce::String once, here: building one from a literal
    // inside the counted call would count the test's own allocation.
    auto sweep = [] (const char* id, float low, float high)
    {
        return [idString = juce::String (id), low, high] (MorrowglassHallAudioProcessor& p, int block)
        { setPlain (p, idString, block % 2 ? low : high); };
    };
    const juce::String hallId ("verbAlgo");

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
        { "space size", sweep ("roomSize", 10.0f, 90.0f) },
        { "space size to its limits", sweep ("roomSize", 0.0f, 100.0f) },
        { "hall", sweep ("verbAlgo", 2.0f, 20.0f) },
        { "every hall in turn", [&hallId] (MorrowglassHallAudioProcessor& p, int block) { setPlain (p, hallId, (float) (block % 24)); } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (allocationsWhileProcessing (c), 0) << c.what;
}
