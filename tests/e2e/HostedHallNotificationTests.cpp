// A hall chosen from the host side reaches the host's view of every parameter
// the hall writes: the host-side listeners of the hosted bundle's parameters
// hear the hall's values, whether the host set the hall through the edit
// controller on its message thread or with a process call on its audio thread,
// and the host's own notifications do not load the hall a second time.
#include "host/EditorSnapshot.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "host/StateFiles.h"

#include "Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

float normalisedFor (const char* id, float plain)
{
    const auto& spec = mgl::parameterTable[(size_t) mgl::parameterIndex (id)];
    return juce::jlimit (0.0f, 1.0f, (plain - spec.start) / (spec.end - spec.start));
}

// "Dirty Hall M" in parameter units, its multipliers clamped to the
// parameters' ranges (its low multiplier of 1.15 reads 1).
struct HallValue { const char* id; float value; };
constexpr int dirtyHallM = 7;
const HallValue dirtyHallMValues[] = {
    { "preDelay", 12.0f },      { "decay", 2.6f },          { "diffusion", 60.0f },     { "roomSize", 70.0f },
    { "width", 100.0f },        { "dampingHiMult", 0.8f },  { "dampingLoMult", 1.0f },  { "dampingHiFreq", 2800.0f },
    { "dampingLoFreq", 160.0f }, { "inHiCut", 8000.0f },    { "inLoCut", 150.0f },      { "eqHiCut", 6500.0f },
    { "eqLoCut", 150.0f },      { "earlySend", 1.0f },      { "earlyLvl", 0.9f },       { "modRate", 0.65f },
    { "modDepth", 25.0f },      { "wanderHz", 0.12f },
};

// Parameters no hall writes: the host must hear nothing of them.
const char* const untouchedByHalls[] = { "focusStrength", "focusRecovery", "colorAir", "colorWarmth", "inputGain",
                                         "mix", "outputGain", "lateLvl", "bassBoost", "decayBand2", "pageNum" };

// What a host's view of the parameters hears: how often and with which last
// value each parameter was reported, and whether that came off the message
// thread.
struct HostView : juce::AudioProcessorParameter::Listener
{
    struct Heard
    {
        int times = 0;
        float lastValue = 0.0f;
        bool offMessageThread = false;
    };

    explicit HostView (juce::AudioPluginInstance& i) : instance (i)
    {
        for (auto* p : instance.getParameters())
            p->addListener (this);
    }

    ~HostView() override
    {
        for (auto* p : instance.getParameters())
            p->removeListener (this);
    }

    void parameterValueChanged (int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& h = heard[index];
        ++h.times;
        h.lastValue = value;
        h.offMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    void parameterGestureChanged (int, bool) override {}

    Heard of (const char* id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto it = heard.find (morrowglass::findParameterIndex (instance, id));
        return it != heard.end() ? it->second : Heard {};
    }

    bool hasHeardAll (const HallValue* begin, const HallValue* end)
    {
        return std::all_of (begin, end, [this] (const HallValue& v) { return of (v.id).times > 0; });
    }

    juce::AudioPluginInstance& instance;
    std::mutex mutex;
    std::map<int, Heard> heard;
};

struct HallFromTheHost : testing::Test
{
    void SetUp() override
    {
        loaded = morrowglass::loadPlugin (bundle(), sampleRate, blockSize);
        ASSERT_TRUE (loaded) << loaded.error;
        loaded.instance->prepareToPlay (sampleRate, blockSize);
        // Settle what loading and preparing reported before anything is watched.
        processBlock();
        morrowglass::pumpMessageLoop (100);
    }

    void TearDown() override
    {
        if (loaded)
            loaded.instance->releaseResources();
    }

    juce::AudioProcessorParameter& hosted (const char* id)
    {
        return *loaded.instance->getParameters()[morrowglass::findParameterIndex (*loaded.instance, id)];
    }

    void processBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        loaded.instance->processBlock (buffer, midi);
    }

    // What a host's automation does: the value goes out with the next process
    // call, both on the host's audio thread (here a thread of its own, while
    // the message loop stands still).
    void setOnTheAudioThread (const char* id, float normalised)
    {
        std::thread audio ([this, id, normalised]
        {
            hosted (id).setValueNotifyingHost (normalised);
            processBlock();
        });
        audio.join();
    }

    // Message-loop turns until the host's view has heard of every hall value,
    // for at most a second.
    void pumpUntilHeard (HostView& view)
    {
        for (int turn = 0; turn < 50 && ! view.hasHeardAll (std::begin (dirtyHallMValues), std::end (dirtyHallMValues)); ++turn)
            morrowglass::pumpMessageLoop (20);
    }

    float storedValue (const char* id)
    {
        juce::MemoryBlock state;
        EXPECT_TRUE (morrowglass::readPluginState (*loaded.instance, state).wasOk());
        return morrowglass::parameterValueInState (state, id).value_or (-1.0f);
    }

    void expectHostHeardTheHall (HostView& view)
    {
        for (const auto& v : dirtyHallMValues)
        {
            const auto heard = view.of (v.id);
            ASSERT_GT (heard.times, 0) << v.id;
            EXPECT_NEAR (heard.lastValue, normalisedFor (v.id, v.value), 1e-5f) << v.id;
            EXPECT_NEAR (hosted (v.id).getValue(), normalisedFor (v.id, v.value), 1e-5f) << v.id << ": the host's value";
            EXPECT_FALSE (heard.offMessageThread) << v.id << ": hosts hear on their message thread";
        }

        for (auto* id : untouchedByHalls)
            EXPECT_EQ (view.of (id).times, 0) << id;
    }

    // A user's edit after the hall must survive whatever the host still has
    // queued from the hall's choice: a second loading of the hall would put
    // the hall's decay back.
    void expectALaterEditStays (bool fromTheAudioThread)
    {
        const auto sevenSeconds = normalisedFor ("decay", 7.0f);

        if (fromTheAudioThread)
            setOnTheAudioThread ("decay", sevenSeconds);
        else
            hosted ("decay").setValueNotifyingHost (sevenSeconds);

        for (int i = 0; i < 10; ++i)
        {
            processBlock();
            morrowglass::pumpMessageLoop (20);
        }

        EXPECT_NEAR (storedValue ("decay"), 7.0f, 1e-4f) << "the plug-in";
        EXPECT_NEAR (hosted ("decay").getValue(), sevenSeconds, 1e-5f) << "the host";
        EXPECT_NEAR (storedValue ("verbAlgo"), (float) dirtyHallM, 0.0f);
    }

    morrowglass::LoadedPlugin loaded;
};
} // namespace

TEST_F (HallFromTheHost, OnTheMessageThreadReachesTheHostsViewOfEveryParameterItWrites)
{
    HostView view (*loaded.instance);

    hosted ("verbAlgo").setValueNotifyingHost (normalisedFor ("verbAlgo", (float) dirtyHallM));
    pumpUntilHeard (view);

    expectHostHeardTheHall (view);
    EXPECT_NEAR (storedValue ("decay"), 2.6f, 1e-4f);
    expectALaterEditStays (false);
}

TEST_F (HallFromTheHost, InAProcessCallReachesTheHostsViewOfEveryParameterItWrites)
{
    HostView view (*loaded.instance);

    setOnTheAudioThread ("verbAlgo", normalisedFor ("verbAlgo", (float) dirtyHallM));
    EXPECT_NEAR (storedValue ("decay"), 2.6f, 1e-4f) << "loaded within the process call";
    pumpUntilHeard (view);

    expectHostHeardTheHall (view);
    expectALaterEditStays (true);
}

// Automation lanes for the hall and for decay that move in the same block: the
// hall writes its decay, then the host's decay arrives. What the host hears
// back must not undo its own value.
TEST_F (HallFromTheHost, AHostChangeInTheSameProcessCallAsTheHallWins)
{
    const auto fiveSeconds = normalisedFor ("decay", 5.0f);
    std::thread audio ([this, fiveSeconds]
    {
        hosted ("verbAlgo").setValueNotifyingHost (normalisedFor ("verbAlgo", (float) dirtyHallM));
        hosted ("decay").setValueNotifyingHost (fiveSeconds);
        processBlock();
    });
    audio.join();

    for (int i = 0; i < 10; ++i)
    {
        processBlock();
        morrowglass::pumpMessageLoop (20);
    }

    EXPECT_NEAR (storedValue ("decay"), 5.0f, 1e-4f) << "the plug-in";
    EXPECT_NEAR (hosted ("decay").getValue(), fiveSeconds, 1e-5f) << "the host";
    EXPECT_NEAR (storedValue ("preDelay"), 12.0f, 1e-4f) << "the rest of the hall";
}

// The host's own change is never echoed back: its automation would otherwise
// turn into edits of the hall selector.
TEST_F (HallFromTheHost, TheHostsOwnChangesAreNotReportedBack)
{
    HostView view (*loaded.instance);

    setOnTheAudioThread ("verbAlgo", normalisedFor ("verbAlgo", (float) dirtyHallM));
    setOnTheAudioThread ("mix", normalisedFor ("mix", 30.0f));
    hosted ("outputGain").setValueNotifyingHost (normalisedFor ("outputGain", -6.0f));

    for (int i = 0; i < 5; ++i)
    {
        processBlock();
        morrowglass::pumpMessageLoop (20);
    }

    // Each heard once, from the host's own setting.
    for (auto* id : { "verbAlgo", "mix", "outputGain" })
        EXPECT_EQ (view.of (id).times, 1) << id;

    EXPECT_GT (view.of ("decay").times, 0) << "while the hall's values do come";
}
