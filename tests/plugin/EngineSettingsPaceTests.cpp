// How fast the settings the late network's recursions are designed from may
// move: automation within the allowances (every change after a pause, the
// steps of a slow sweep) is taken exactly as it comes; faster automation is
// held back (the decay settings) or taken in smaller steps (the diffusion),
// and gets there all the same.
#include "EngineSettingsPace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int fiveMs = 240;

ReverbSettings withDecay (float decay, float diffusion = 0.5f)
{
    ReverbSettings s;
    s.decay = decay;
    s.diffusion = diffusion;
    return s;
}

// Runs n samples of blocks of `block` samples, taking `wanted` before each,
// the way the processor does; returns what the engines run with at the end.
ReverbSettings follow (EngineSettingsPace& pace, ReverbSettings running, const ReverbSettings& wanted, int n, int block)
{
    for (int done = 0; done < n; done += block)
    {
        if (pace.heldChangeIsDue (wanted, running) || wanted.decay != running.decay)
            running = pace.next (wanted, running);
        pace.elapse (block);
    }
    return running;
}
} // namespace

TEST (EngineSettingsPace, TheFirstChangeAfterPreparingIsTakenWhole)
{
    EngineSettingsPace pace;
    pace.prepare (rate);
    const auto taken = pace.next (withDecay (9.0f, 1.0f), withDecay (2.0f, 0.0f));
    EXPECT_EQ (taken.decay, 9.0f);
    EXPECT_EQ (taken.diffusion, 1.0f);
}

TEST (EngineSettingsPace, DecaySettingsAreTakenWholeAtMostOncePer5Ms)
{
    struct Case
    {
        int samplesSinceLast;
        bool takenAtOnce;
    } cases[] = { { fiveMs, true }, { 10 * fiveMs, true }, { fiveMs - 1, false }, { 1, false } };

    for (const auto& c : cases)
    {
        EngineSettingsPace pace;
        pace.prepare (rate);
        auto running = pace.next (withDecay (3.0f), withDecay (2.0f));
        pace.elapse (c.samplesSinceLast);

        const auto wanted = withDecay (12.0f);
        running = pace.next (wanted, running);
        EXPECT_EQ (running.decay, c.takenAtOnce ? 12.0f : 3.0f) << c.samplesSinceLast;

        // Held back, it arrives whole once the interval is over.
        running = follow (pace, running, wanted, 2 * fiveMs, 16);
        EXPECT_EQ (running.decay, 12.0f) << c.samplesSinceLast;
    }
}

TEST (EngineSettingsPace, DiffusionStepsWithinTheAllowanceAreTakenExactly)
{
    // After T seconds still, the diffusion moves by min(3 T, sqrt T) in
    // atanh(g): a slow sweep's steps and a change after a pause arrive as
    // they are, a jump soon after the last move in smaller steps.
    struct Case
    {
        float from, to;
        int samplesStill;
        bool exact;
    } cases[] = {
        { 0.50f, 0.505f, 480, true },   // a sweep of 0.5 per second in 10 ms blocks
        { 0.90f, 0.9035f, 480, true },  // the same near the top
        { 0.72f, 0.95f, 96000, true },  // a hall change two seconds after the last
        { 0.50f, 0.99f, 480, false },
        { 0.99f, 0.50f, 24000, false }, // half a second: sqrt(0.5) is not enough
        { 0.99f, 0.50f, 240000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from) + " to " + std::to_string (c.to) + " after " + std::to_string (c.samplesStill));
        EngineSettingsPace pace;
        pace.prepare (rate);
        auto running = pace.next (withDecay (2.0f, c.from), withDecay (2.0f, 0.0f));
        pace.elapse (c.samplesStill);

        const auto wanted = withDecay (2.0f, c.to);
        running = pace.next (wanted, running);
        if (c.exact)
            EXPECT_EQ (running.diffusion, c.to);
        else
            EXPECT_NEAR (std::abs (std::atanh (running.diffusion) - std::atanh (c.from)),
                         std::min (3.0 * c.samplesStill / rate, std::sqrt (c.samplesStill / rate)), 1.0e-4);

        // Moving on block by block, it arrives.
        running = follow (pace, running, wanted, (int) (3 * rate), 64);
        EXPECT_EQ (running.diffusion, c.to);
    }
}

TEST (EngineSettingsPace, AFullDiffusionIsReachedAndLeft)
{
    EngineSettingsPace pace;
    pace.prepare (rate);
    auto running = pace.next (withDecay (2.0f, 0.3f), withDecay (2.0f, 0.0f));

    running = follow (pace, running, withDecay (2.0f, 1.0f), (int) (2 * rate), 512);
    EXPECT_EQ (running.diffusion, 1.0f);
    running = follow (pace, running, withDecay (2.0f, 0.0f), (int) (2 * rate), 512);
    EXPECT_EQ (running.diffusion, 0.0f);
}
