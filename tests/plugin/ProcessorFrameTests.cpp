// What a host learns from the processor itself: buses, programs, tail, MIDI,
// and which parameter changes the processor hears about directly.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// The layout has exactly one input and one output bus, so each case varies only the channel sets;
// the case with no input bus is built by hand.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Counts, per parameter ID, the calls that reach `parameterChanged`, then forwards each call so
// the processor behaves as usual.
class CountingProcessor : public MorrowglassHallAudioProcessor
{
public:
    void parameterChanged (const juce::String& id, float value) override
    {
        ++calls[id.toStdString()];
        MorrowglassHallAudioProcessor::parameterChanged (id, value);
    }

    // An ID gets an entry only on its first call, so a missing key means zero calls.
    std::map<std::string, int> calls;
};
} // namespace

TEST (ProcessorFrame, AcceptsStereoAndMonoIntoStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (Set::stereo());

    // Only the first two cases are accepted: a stereo output fed by either a stereo or a mono
    // input.
    const Case cases[] = {
        { "stereo -> stereo", layoutOf (Set::stereo(), Set::stereo()), true },
        { "mono -> stereo", layoutOf (Set::mono(), Set::stereo()), true },
        { "stereo -> mono", layoutOf (Set::stereo(), Set::mono()), false },
        { "mono -> mono", layoutOf (Set::mono(), Set::mono()), false },
        { "disabled -> stereo", layoutOf (Set::disabled(), Set::stereo()), false },
        { "no input bus", noInputBus, false },
        { "5.1 -> stereo", layoutOf (Set::create5point1(), Set::stereo()), false },
        { "stereo -> 5.1", layoutOf (Set::stereo(), Set::create5point1()), false },
        { "LCR -> stereo", layoutOf (Set::createLCR(), Set::stereo()), false },
    };

    // One processor serves every case, since each case only asks for a check and applies no
    // layout.
    MorrowglassHallAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (ProcessorFrame, IdentityProgramsAndTail)
{
    MorrowglassHallAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Morrowglass Hall Reverb");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Index 3 is out of range for a single program, and the current program stays 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The rename has no effect: every index, including out-of-range and negative ones, still reads
    // "Default".
    processor.changeProgramName (0, "Renamed");
    for (int index : { 0, 5, -1 })
        EXPECT_EQ (processor.getProgramName (index), "Default");

    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorFrame, AFreshInstanceIsDestroyedWithoutPreparation)
{
    // The processor is destroyed without ever having `prepareToPlay` called on it; the test passes
    // if that does not crash.
    auto processor = std::make_unique<MorrowglassHallAudioProcessor>();
    processor.reset();
    SUCCEED();
}

TEST (ProcessorFrame, OnlyTheFiveCallbackParametersReachTheProcessorOncePerChange)
{
    const std::set<juce::String> callbackIds { "verbAlgo", "inHiCut", "inLoCut", "eqHiCut", "eqLoCut" };
    // A throwaway instance gives the count, and each pass builds a fresh processor so that calls
    // counted for one parameter do not leak into the next.
    const auto parameterCount = CountingProcessor().getParameters().size();

    for (int index = 0; index < parameterCount; ++index)
    {
        CountingProcessor processor;
        // Every parameter must be a `RangedAudioParameter` for `getParameterID` to be reached.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        ASSERT_NE (p, nullptr);
        const auto id = p->getParameterID();
        SCOPED_TRACE (id);

        // Two changes away from the default, then one to the value already held.
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
        // Both targets lie on the side away from the default: a default of 0.3 leads to 0.9 and
        // then 0.8.
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
        // The third call sets the value already held, so an expected count of 2 means that call
        // never reaches `parameterChanged`.
        p->setValueNotifyingHost (p->getValue());

        // The `count` check avoids `at` throwing for an ID that was never called.
        const auto own = processor.calls.count (id.toStdString()) ? processor.calls.at (id.toStdString()) : 0;
        EXPECT_EQ (own, callbackIds.count (id) ? 2 : 0);

        // Choosing a hall may write the cut parameters, which call back in turn;
        // any other parameter reaches the processor only through its own ID.
        if (id != "verbAlgo")
            for (const auto& [calledId, count] : processor.calls)
                EXPECT_EQ (calledId, id.toStdString());
    }
}
