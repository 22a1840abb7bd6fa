// The glide shared by the cut filters, the air shelf and the warmth drive.
#include "LinearRamp.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace
{
// Compares the two floats' bit patterns rather than their values, so +0 and -0 count as different
// and a NaN can match an identical NaN, which is stricter than ==.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

// The table fixes the tolerance rule: 1 and 1 + eps are equal but 1 and 1 + 2 eps are not; 0
// equals 1e-38, which is below the smallest normal float of about 1.18e-38, but not 2.4e-38;
// infinity equals only itself, and NaN equals nothing, not even NaN.
TEST (LinearRamp, ToleranceRuleForEquality)
{
    constexpr auto eps = std::numeric_limits<float>::epsilon();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { const char* what; float a, b; bool equal; };
    const Case cases[] = {
        { "identical",                       500.0f, 500.0f,                     true },
        { "one ulp apart",                   500.0f, std::nextafter (500.0f, 1e9f), true },
        { "within one epsilon of the larger", 1.0f,  1.0f + eps,                 true },
        { "two epsilons apart",              1.0f,   1.0f + 2.0f * eps,          false },
        { "below the smallest normal",       0.0f,   1.0e-38f,                   true },
        { "twice the smallest normal",       0.0f,   2.4e-38f,                   false },
        { "opposite signs",                  -1.0f,  1.0f,                       false },
        { "infinity and itself",             inf,    inf,                        true },
        { "infinities of both signs",        inf,    -inf,                       false },
        { "infinity and a large finite",     inf,    std::numeric_limits<float>::max(), false },
        { "NaN and NaN",                     nan,    nan,                        false },
        { "NaN and a number",                nan,    1.0f,                       false },
    };

    for (const auto& c : cases)
    {
        // Each pair is checked in both orders, so the rule must not depend on which argument is
        // the larger.
        EXPECT_EQ (LinearRamp::approximatelyEqual (c.a, c.b), c.equal) << c.what;
        EXPECT_EQ (LinearRamp::approximatelyEqual (c.b, c.a), c.equal) << c.what << " (swapped)";
    }
}

// After 40 of 96 steps the countdown is 96 - 40 = 56. A target one ulp below 500 is within
// tolerance, so setTarget must leave the countdown, the target and the current value exactly as
// they were.
TEST (LinearRamp, TargetWithinToleranceDoesNotRestartTheGlide)
{
    LinearRamp ramp;
    ramp.setCurrentAndTarget (20000.0f);
    ramp.reset (96);
    ramp.setTarget (500.0f);

    for (int i = 0; i < 40; ++i)
        ramp.getNextValue();

    const auto before = ramp.getCurrentValue();
    ramp.setTarget (std::nextafter (500.0f, 0.0f));

    EXPECT_EQ (ramp.getCountdown(), 56);
    EXPECT_EQ (ramp.getTarget(), 500.0f);
    EXPECT_EQ (ramp.getCurrentValue(), before);

    // A real change restarts the full length from where the glide stands.
    ramp.setTarget (501.0f);
    // A target of 501 is a real change, so the countdown goes back to the full 96 steps.
    EXPECT_EQ (ramp.getCountdown(), 96);
    EXPECT_EQ (ramp.getTarget(), 501.0f);
}

// Without reset, the ramp has no steps, so setTarget moves the current value straight to 3 and no
// smoothing is left.
TEST (LinearRamp, JumpsWhenItHasNoSteps)
{
    LinearRamp ramp;
    ramp.setCurrentAndTarget (1.0f);
    ramp.setTarget (3.0f);

    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getCurrentValue(), 3.0f);
    EXPECT_EQ (ramp.getNextValue(), 3.0f);
}

// With 88 steps, the first 87 calls stop short of 20 and the 88th lands on 20 exactly rather than
// near it.
TEST (LinearRamp, ArrivesExactlyAfterItsSteps)
{
    LinearRamp ramp;
    ramp.setCurrentAndTarget (20000.0f);
    ramp.reset (88);
    ramp.setTarget (20.0f);

    float last = 0.0f;
    for (int i = 0; i < 87; ++i)
        last = ramp.getNextValue();

    EXPECT_TRUE (ramp.isSmoothing());
    EXPECT_NE (last, 20.0f);
    EXPECT_EQ (ramp.getNextValue(), 20.0f);
    EXPECT_FALSE (ramp.isSmoothing());
}

// Matches juce::SmoothedValue bit for bit over 300 random targets, each held for 1 to 150 samples,
// sometimes cutting a glide short.
TEST (LinearRamp, StepsLikeTheFrameworkSmootherForDistinctTargets)
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> reference;
    LinearRamp ramp;

    reference.setCurrentAndTargetValue (20000.0f);
    ramp.setCurrentAndTarget (20000.0f);
    reference.reset (96);
    ramp.reset (96);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> hz (20.0f, 20000.0f);
    std::uniform_int_distribution<int> run (1, 150);

    for (int change = 0; change < 300; ++change)
    {
        const auto target = hz (rng);
        // Each target must differ from the last beyond tolerance, because LinearRamp ignores a
        // near-equal target while the reference would restart its glide.
        ASSERT_FALSE (LinearRamp::approximatelyEqual (target, ramp.getTarget()));
        reference.setTargetValue (target);
        ramp.setTarget (target);

        // Counting i down from the drawn run length gives exactly that many samples.
        for (int i = run (rng); --i >= 0;)
            ASSERT_TRUE (sameBits (ramp.getNextValue(), reference.getNextValue())) << "change " << change;
    }
}
