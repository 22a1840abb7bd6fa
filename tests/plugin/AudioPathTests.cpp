// The block pipeline: gains, mix law, when the engines are reconfigured, and
// the guards around what hosts may do.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// Every test in this file runs at 48 kHz unless it loops over other rates, so sample counts such
// as 4800 are a tenth of a second.
constexpr double rate = 48000.0;

// Fixture for tests that need a processor already prepared at 48 kHz with 512-sample blocks and
// otherwise default parameters.
struct PreparedProcessor : testing::Test
{
    MorrowglassHallAudioProcessor processor;
    void SetUp() override { processor.prepareToPlay (rate, 512); }
};

// Returns false at the first sample that is NaN, infinite or larger in magnitude than bound; a
// buffer with no samples counts as bounded.
bool allFinite (const juce::AudioBuffer<float>& b, float bound)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)) || std::abs (b.getSample (c, i)) > bound)
                return false;
    return true;
}
} // namespace

// A zero-length block must still pick up the settings snapshot, so the applied version catches up
// with the current one; the first snapshot is numbered 1.
TEST_F (PreparedProcessor, AnEmptyBlockStillAppliesANewSnapshot)
{
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.getAppliedSettings().version, processor.getCurrentSettings().version);
    EXPECT_EQ (processor.getAppliedSettings().version, 1);
}

// With no wet signal the output must equal the input times the input gain and then times the
// output gain, bit for bit. The expected value keeps the same order of float operations, a dry
// weight of 1 and a wet sum of 0, so the comparison can be exact.
TEST_F (PreparedProcessor, MixZeroIsTheInputTimesBothGainsExactly)
{
    setPlain (processor, "mix", 0.0f);
    setPlain (processor, "inputGain", 6.0f);
    setPlain (processor, "outputGain", -24.0f);
    const auto input = noiseBurst (2500, 2500, 0.5f);
    const auto output = render (processor, input, 512);

    const auto gIn = juce::Decibels::decibelsToGain (6.0f);
    const auto gOut = juce::Decibels::decibelsToGain (-24.0f);
    // -24 dB is 10^(-24/20), about 0.0631.
    EXPECT_NEAR (gOut, 0.0631f, 1e-4f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), (input.getSample (c, i) * gIn * 1.0f + 0.0f) * gOut) << i;
}

// Two processors that differ only in output gain must differ by exactly that factor on every
// sample, so the output gain has to be the last multiply applied to the whole output.
TEST (AudioPath, FullyWetOutputScalesWithTheOutputGainOnly)
{
    MorrowglassHallAudioProcessor unity, louder;
    setPlain (louder, "outputGain", 24.0f);
    unity.prepareToPlay (rate, 512);
    louder.prepareToPlay (rate, 512);

    const auto input = noiseBurst (4096, 1000, 0.5f);
    const auto a = render (unity, input, 512);
    const auto b = render (louder, input, 512);
    const auto gOut = juce::Decibels::decibelsToGain (24.0f);
    EXPECT_NEAR (gOut, 15.85f, 0.01f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (c, i), a.getSample (c, i) * gOut) << i;
}

// Both early levels at 2 must render bit for bit like the default processor, here named atOne, so
// values above one have to be limited to one before use.
TEST (AudioPath, EarlyLevelsAboveOneActAsOne)
{
    MorrowglassHallAudioProcessor atOne, atTwo;
    setPlain (atTwo, "earlySend", 2.0f);
    setPlain (atTwo, "earlyLvl", 2.0f);
    atOne.prepareToPlay (rate, 256);
    atTwo.prepareToPlay (rate, 256);

    const auto input = noiseBurst (3000, 500, 0.5f);
    const auto a = render (atOne, input, 256);
    const auto b = render (atTwo, input, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}

// Only engine parameters may raise the applied settings version; the listed ones are handled
// without reconfiguring the engines, and decay is shown to do so.
TEST_F (PreparedProcessor, OnlyEngineParametersReconfigureTheEngines)
{
    const auto input = noiseBurst (1024, 1024, 0.1f);
    render (processor, input, 512);
    // Taken after a first render, so the initial snapshot is already applied and does not count as
    // a change.
    const auto applied = processor.getAppliedSettings().version;

    for (auto* id : { "mix", "focusStrength", "colorAir", "colorWarmth", "inputGain", "eqLoCut", "lateLvl" })
    {
        auto& p = parameter (processor, id);
        // Moving a normalised value below 0.5 to 0.6 and any other to 0.4 guarantees a real change
        // whatever the default is.
        p.setValueNotifyingHost (p.getValue() < 0.5f ? 0.6f : 0.4f);
        render (processor, input, 512);
        EXPECT_EQ (processor.getAppliedSettings().version, applied) << id;
    }

    setPlain (processor, "decay", 7.0f);
    render (processor, input, 512);
    EXPECT_NE (processor.getAppliedSettings().version, applied);
}

TEST (AudioPath, TailKeepsSoundingThroughDecayAutomationButARoomChangeResizes)
{
    // Ten seconds of a long hall after a short burst; the tail is measured in
    // windows just before and after each change.
    auto runWith = [] (const std::function<void (MorrowglassHallAudioProcessor&, int)>& change)
    {
        MorrowglassHallAudioProcessor processor;
        setPlain (processor, "decay", 10.0f);
        processor.prepareToPlay (rate, 512);
        const auto input = noiseBurst ((int) rate * 3, 4800, 0.5f);
        return render (processor, input, 512, [&] (int start) { change (processor, start); });
    };

    // 512 × 94 = 48128 samples, which is a block boundary and about 1.003 s at 48 kHz.
    const int changeAt = 512 * 94; // a block start about a second in
    const int window = 4800;

    // Decay alternates between 9 and 10 s on every block from the change on. The block just after
    // must keep more than half the RMS of the tenth of a second before it.
    const auto automated = runWith ([&] (MorrowglassHallAudioProcessor& p, int start)
                                    { if (start >= changeAt) setPlain (p, "decay", 9.0f + (float) (start / 512 % 2)); });
    EXPECT_GT (rms (automated, changeAt + 512, window), 0.5f * rms (automated, changeAt - window, window));

    // A single room change must cut the tail: a tenth of a second after it, the RMS is below 5 %
    // of what it was just before.
    const auto resized = runWith ([&] (MorrowglassHallAudioProcessor& p, int start)
                                  { if (start == changeAt) setPlain (p, "roomSize", 30.0f); });
    EXPECT_LT (rms (resized, changeAt + window, window), 0.05f * rms (resized, changeAt - window, window));
}

// Full air at low rates, where 10 kHz nears or passes Nyquist, must stay finite and within 20 for
// a 0.9 burst. It must also still sound in the 2000 samples after the burst.
TEST (AudioPath, LowSampleRatesStayFiniteAndBounded)
{
    for (double sampleRate : { 22050.0, 32000.0 })
    {
        MorrowglassHallAudioProcessor processor;
        setPlain (processor, "colorAir", 100.0f);
        processor.prepareToPlay (sampleRate, 512);
        const auto output = render (processor, noiseBurst ((int) sampleRate, 2000, 0.9f), 512);
        EXPECT_TRUE (allFinite (output, 20.0f)) << sampleRate;
        EXPECT_GT (rms (output, 2000, 2000), 1e-4f) << sampleRate;
    }
}

// One 1000-sample block to a processor prepared for 256 must equal the same input fed in
// 256-sample blocks, bit for bit.
TEST (AudioPath, BlocksLongerThanPreparedAreProcessedInPreparedPieces)
{
    MorrowglassHallAudioProcessor whole, pieces;
    setPlain (whole, "colorWarmth", 50.0f);
    setPlain (pieces, "colorWarmth", 50.0f);
    whole.prepareToPlay (rate, 256);
    pieces.prepareToPlay (rate, 256);

    const auto input = noiseBurst (1000, 1000, 0.5f);
    const auto a = render (whole, input, 1000);
    const auto b = render (pieces, input, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << i;
}

// 4096 is a multiple of 64, so the change at start 4096 lands on the same sample for both block
// sizes and any difference comes from the block size alone.
TEST (AudioPath, GlidesAfterPreparationAndAutomationDoNotDependOnTheBlockSize)
{
    // Right after preparation the cut filters glide from 20 kHz and the air
    // shelf and the warmth drive glide in; later the air and a cut move
    // again. Blocks of 64 and of 4096 samples must give the same output from
    // the very first sample.
    auto renderInBlocksOf = [] (int blockSize)
    {
        MorrowglassHallAudioProcessor processor;
        setPlain (processor, "colorAir", 100.0f);
        setPlain (processor, "colorWarmth", 50.0f);
        setPlain (processor, "eqHiCut", 3000.0f);
        setPlain (processor, "inLoCut", 300.0f);
        processor.prepareToPlay (rate, 4096);

        return render (processor, noiseBurst (3 * 4096, 3 * 4096, 0.5f), blockSize, [&] (int start)
        {
            if (start == 4096)
            {
                setPlain (processor, "colorAir", 20.0f);
                setPlain (processor, "eqLoCut", 600.0f);
            }
        });
    };

    const auto large = renderInBlocksOf (4096);
    const auto small = renderInBlocksOf (64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < large.getNumSamples(); ++i)
            ASSERT_EQ (small.getSample (c, i), large.getSample (c, i)) << c << ":" << i;
}

TEST (AudioPath, APreparationStartsAfreshWhateverPlayedBefore)
{
    // Hosts prepare an instance again to start it afresh (before an offline
    // render, after a rate change): from the first sample on it must sound
    // as a new instance does, with every stage that keeps state in use.
    auto configured = [] (MorrowglassHallAudioProcessor& p)
    {
        setPlain (p, "focusStrength", 60.0f);
        setPlain (p, "colorAir", 50.0f);
        setPlain (p, "colorWarmth", 40.0f);
        setPlain (p, "mix", 60.0f);
    };
    const auto input = noiseBurst (2 * 48000, 24000, 0.5f, 3);

    MorrowglassHallAudioProcessor fresh;
    configured (fresh);
    fresh.prepareToPlay (rate, 1024);
    const auto expected = render (fresh, input, 1024);

    // Three histories before the final preparation: the same rate, another rate, and the saved
    // state restored after playing. Each must then match the fresh instance sample for sample.
    const struct { const char* name; double rateBefore; bool restoreBetween; } cases[] = {
        { "same rate", rate, false },
        { "another rate before", 44100.0, false },
        { "its state restored between", rate, true },
    };
    for (const auto& c : cases)
    {
        MorrowglassHallAudioProcessor used;
        configured (used);
        const auto saved = saveState (used);
        used.prepareToPlay (c.rateBefore, 1024);
        // A loud 16384-sample burst fills every stage that keeps state before the instance is
        // prepared again.
        render (used, noiseBurst (16384, 16384, 0.9f, 5), 1024);
        if (c.restoreBetween)
            restore (used, saved);

        used.prepareToPlay (rate, 1024);
        const auto out = render (used, input, 1024);
        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << c.name << ", sample " << i;
    }
}

// Without prepareToPlay, processBlock leaves the buffer as it was.
TEST (AudioPath, UnpreparedProcessingPassesAudioThrough)
{
    MorrowglassHallAudioProcessor processor;
    const auto input = noiseBurst (128, 128, 0.5f);
    const auto output = render (processor, input, 128);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i));
}

// Past the burst plus the reported tail, rounded up to whole samples, a further second must peak
// below 1e-7 for both a short and a long decay. For example, a tail of t seconds makes tailStart
// 4800 + ceil(t × 48000). The RMS check after the burst shows there was a tail to measure.
TEST (AudioPath, ReportedTailCoversTheAudibleDecay)
{
    for (float decay : { 0.5f, 20.0f })
    {
        MorrowglassHallAudioProcessor processor;
        setPlain (processor, "decay", decay);
        processor.prepareToPlay (rate, 512);

        const auto tail = processor.getTailLengthSeconds();
        const int burst = 4800;
        const auto tailStart = burst + (int) std::ceil (tail * rate);
        const auto output = render (processor, noiseBurst (tailStart + (int) rate, burst, 0.5f), 512);

        float peakAfterTail = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = tailStart; i < output.getNumSamples(); ++i)
                peakAfterTail = juce::jmax (peakAfterTail, std::abs (output.getSample (c, i)));

        EXPECT_LT (peakAfterTail, 1e-7f) << "decay " << decay << ", tail " << tail;
        EXPECT_GT (rms (output, burst, burst), 1e-3f);
    }
}

// Read before any preparation: raising decay to 20 s must lengthen the reported tail more than
// fivefold.
TEST (AudioPath, TailFollowsTheDecaySetting)
{
    MorrowglassHallAudioProcessor processor;
    const auto shortTail = processor.getTailLengthSeconds();
    setPlain (processor, "decay", 20.0f);
    EXPECT_GT (processor.getTailLengthSeconds(), 5.0 * shortTail);
}
