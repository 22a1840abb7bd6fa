// A plug-in runs on its host's threads, among the host's own mixing and other
// plug-ins: whatever it does to a thread's floating-point control state
// (flush-to-zero, denormals-are-zero, rounding, exception masks) it must undo
// before it returns, or everything the host computes afterwards on that
// thread changes. Every call a host makes, in both formats, is checked with
// the thread in the default mode and in a host's own flush-to-zero mode.
#include "host/EditorSnapshot.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "host/StateFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#if defined(__x86_64__) || defined(__i386__)
 #include <xmmintrin.h>
#endif

namespace
{
#if defined(__x86_64__) || defined(__i386__)
// The control bits of the SSE unit (everything but the sticky exception
// flags, which every computation sets) and the x87 control word.
struct ControlMode
{
    std::uint32_t sse;
    std::uint16_t x87;

    bool operator== (const ControlMode& other) const { return sse == other.sse && x87 == other.x87; }
};

constexpr std::uint32_t exceptionFlags = 0x3F;
constexpr std::uint32_t defaultMode = 0x1F80;          // every exception masked, round to nearest
constexpr std::uint32_t flushToZeroMode = 0x1F80 | 0x8040; // a host that flushes denormals itself

ControlMode currentMode()
{
    std::uint16_t x87 = 0;
    asm volatile ("fnstcw %0" : "=m" (x87));
    return { _mm_getcsr() & ~exceptionFlags, x87 };
}

juce::String describe (const ControlMode& m)
{
    return "MXCSR 0x" + juce::String::toHexString ((int) m.sse) + ", x87 0x" + juce::String::toHexString ((int) m.x87);
}

bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

// Runs each call with the thread in `startMode` and checks that the call
// leaves it there.
class ModeCheck
{
public:
    explicit ModeCheck (std::uint32_t startMode) : startMode (startMode) {}
    ~ModeCheck() { _mm_setcsr (defaultMode); }

    void operator() (const char* what, const std::function<void()>& call) const
    {
        _mm_setcsr (startMode);
        const auto before = currentMode();
        call();
        const auto after = currentMode();
        EXPECT_TRUE (after == before) << what << ": " << describe (before) << " before, " << describe (after) << " after";
    }

private:
    std::uint32_t startMode;
};

void checkEveryHostCall (const juce::File& bundle, std::uint32_t startMode)
{
    const ModeCheck check (startMode);
    morrowglass::LoadedPlugin loaded;
    check ("instantiate", [&] { loaded = morrowglass::loadPlugin (bundle); });
    ASSERT_TRUE (loaded) << loaded.error;
    auto& instance = *loaded.instance;

    check ("prepare", [&] { instance.prepareToPlay (44100.0, 256); });

    juce::AudioBuffer<float> audio (2, 256);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            audio.setSample (c, i, 0.5f * random.nextFloat() - 0.25f);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
        check ("process", [&] { instance.processBlock (audio, midi); });

    const auto decay = morrowglass::findParameterIndex (instance, "decay");
    ASSERT_GE (decay, 0);
    check ("set a parameter", [&] { instance.getParameters()[decay]->setValueNotifyingHost (0.7f); });
    check ("process after a change", [&] { instance.processBlock (audio, midi); });

    juce::MemoryBlock state;
    check ("save the state", [&] { ASSERT_TRUE (morrowglass::readPluginState (instance, state).wasOk()); });
    check ("restore the state", [&] { ASSERT_TRUE (morrowglass::writePluginState (instance, state).wasOk()); });

    if (haveDisplay())
    {
        std::unique_ptr<morrowglass::OpenHostedEditor> editor;
        check ("open the editor", [&] { editor = std::make_unique<morrowglass::OpenHostedEditor> (instance); });
        check ("let the editor run", [&] { morrowglass::pumpMessageLoop (200); });
        check ("close the editor", [&] { editor.reset(); });
    }

    check ("release", [&] { instance.releaseResources(); });
    check ("prepare again", [&] { instance.prepareToPlay (96000.0, 64); });
    check ("destroy", [&] { loaded.instance.reset(); });
}
#endif
} // namespace

TEST (HostedThreadMode, EveryHostCallLeavesTheThreadsFloatingPointModeAsItFoundIt)
{
#if defined(__x86_64__) || defined(__i386__)
    for (const auto startMode : { defaultMode, flushToZeroMode })
        for (const auto* path : { MORROWGLASS_TEST_BUNDLE, MORROWGLASS_TEST_LV2_BUNDLE })
        {
            SCOPED_TRACE (juce::String (path) + ", starting from MXCSR 0x" + juce::String::toHexString ((int) startMode));
            checkEveryHostCall (juce::File (path), startMode);
        }
#else
    GTEST_SKIP() << "checks the x86 control registers";
#endif
}
