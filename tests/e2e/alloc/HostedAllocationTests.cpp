// The audio thread must never wait on the heap: not in our code and not in the
// framework's VST3 wrapper around it, which only the built bundle contains.
// This executable replaces the C and C++ allocation functions and counts every
// allocation made on the processing thread while a flag is set around the
// host's process call. It is its own program so that the other end-to-end
// tests keep the ordinary allocator.
#include "Vst3MemoryStream.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

// glibc's own allocator under its internal names: the replacements count and
// hand over to it, so memory from either side may be freed by the other.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
// Plain thread-locals in the executable: reading them allocates nothing.
thread_local bool counting = false;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

void* newOrThrow (std::size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The bundle's allocator calls resolve to these: the executable comes first in
// the dynamic linker's search order.
extern "C"
{
void* malloc (size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size) noexcept
{
    noteAllocation();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *out = __libc_memalign (alignment, size);
    return *out == nullptr ? ENOMEM : 0;
}
}

void* operator new (std::size_t size) { return newOrThrow (size); }
void* operator new[] (std::size_t size) { return newOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
constexpr double sampleRate = 96000.0;
constexpr int blockSize = 512;

juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* id)
{
    const auto index = morrowglass::findParameterIndex (instance, id);
    if (index < 0)
        throw std::runtime_error (std::string ("no hosted parameter ") + id);
    return *instance.getParameters()[index];
}

struct Automation
{
    const char* what;
    // Called before every block, outside the counted call, as a host's
    // automation lane does: the hosting queues the change into the next block.
    std::function<void (juce::AudioPluginInstance&, int block)> change;
};

// Allocations on the audio thread during the process calls of `seconds` of
// audio, counted from the very first block after preparation.
//
// The instance has run before at a lower rate with a small room, as in a
// session whose rate was raised: its lines fit neither the new rate nor a
// larger room unless preparation reserved them. The processing runs on a
// thread of its own that has never called into the plug-in, so whatever a
// thread's first process call sets up (thread-local storage included) is
// counted too.
long allocationsWhileProcessing (const Automation& automation, double seconds)
{
    auto loaded = morrowglass::loadPlugin (bundle(), sampleRate, blockSize);
    if (! loaded)
        throw std::runtime_error (loaded.error.toStdString());

    auto& instance = *loaded.instance;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    parameter (instance, "roomSize").setValueNotifyingHost (0.0f);
    instance.prepareToPlay (22050.0, blockSize);
    // The framework's hosting code grows its own vectors in its first process
    // call; those allocations are the host's, not the plug-in's. One silent
    // block here, before the preparation that counts, primes them.
    buffer.clear();
    instance.processBlock (buffer, midi);

    instance.prepareToPlay (sampleRate, blockSize);

    long counted = -1;
    std::thread audioThread ([&]
    {
        juce::Random random (5);
        allocations = 0;
        const auto blocks = (int) (seconds * sampleRate / blockSize);

        for (int block = 0; block < blocks; ++block)
        {
            automation.change (instance, block);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));

            counting = true;
            instance.processBlock (buffer, midi);
            counting = false;
        }

        counted = allocations;
    });
    audioThread.join();

    instance.releaseResources();
    return counted;
}

float sweep (int block, float periodBlocks) { return 0.5f + 0.45f * std::sin ((float) block * juce::MathConstants<float>::twoPi / periodBlocks); }
} // namespace

// Without this, a build where the bundle's allocations bypass the counter
// would pass every check below without measuring anything.
TEST (HostedAllocation, TheCounterSeesAllocationsMadeInsideTheBundle)
{
    auto loaded = morrowglass::loadPlugin (bundle(), sampleRate, blockSize);
    ASSERT_TRUE (loaded) << loaded.error;
    auto* component = morrowglass::testing::componentOf (*loaded.instance);
    ASSERT_NE (component, nullptr);

    // The stream has room for the whole state, so only the plug-in allocates.
    morrowglass::testing::Vst3MemoryStream stream ({}, true, 1 << 20);
    allocations = 0;
    counting = true;
    const auto result = component->getState (&stream);
    counting = false;

    EXPECT_EQ (result, Steinberg::kResultOk);
    EXPECT_GT (stream.data().size(), 0u);
    EXPECT_GT (allocations, 0) << "the plug-in's state saving builds XML on the heap";
}

TEST (HostedAllocation, ProcessingAllocatesNothingFromTheFirstBlock)
{
    const Automation cases[] = {
        { "no automation", [] (juce::AudioPluginInstance&, int) {} },
        { "decay, mix and hi-cut moving every block",
          [] (juce::AudioPluginInstance& instance, int block)
          {
              parameter (instance, "decay").setValueNotifyingHost (sweep (block, 90.0f));
              parameter (instance, "mix").setValueNotifyingHost (sweep (block, 37.0f));
              parameter (instance, "eqHiCut").setValueNotifyingHost (sweep (block, 61.0f));
          } },
        { "pre-delay, wander, width, focus, warmth, air, damping and modulation moving every block",
          [] (juce::AudioPluginInstance& instance, int block)
          {
              parameter (instance, "preDelay").setValueNotifyingHost (sweep (block, 70.0f));
              parameter (instance, "wanderHz").setValueNotifyingHost (sweep (block, 83.0f));
              parameter (instance, "width").setValueNotifyingHost (sweep (block, 23.0f));
              parameter (instance, "colorAir").setValueNotifyingHost (sweep (block, 29.0f));
              parameter (instance, "dampingHiFreq").setValueNotifyingHost (sweep (block, 47.0f));
              parameter (instance, "modDepth").setValueNotifyingHost (sweep (block, 31.0f));
              parameter (instance, "focusStrength").setValueNotifyingHost (sweep (block, 41.0f));
              parameter (instance, "colorWarmth").setValueNotifyingHost (sweep (block, 53.0f));
          } },
        { "space size moving every block, from the smallest room to the largest",
          [] (juce::AudioPluginInstance& instance, int block)
          { parameter (instance, "roomSize").setValueNotifyingHost (block % 2 == 0 ? 1.0f : sweep (block, 19.0f)); } },
        { "a hall chosen every 8 blocks, all 24 in turn",
          [] (juce::AudioPluginInstance& instance, int block)
          {
              if (block % 8 == 0)
                  parameter (instance, "verbAlgo").setValueNotifyingHost ((float) ((block / 8) % 24) / 23.0f);
          } },
        { "the framework's bypass switched every 20 blocks",
          [] (juce::AudioPluginInstance& instance, int block)
          {
              if (auto* bypass = instance.getBypassParameter(); bypass != nullptr && block % 20 == 0)
                  bypass->setValueNotifyingHost ((block / 20) % 2 == 0 ? 1.0f : 0.0f);
          } },
    };

    for (const auto& automation : cases)
        EXPECT_EQ (allocationsWhileProcessing (automation, 4.0), 0) << automation.what;
}
