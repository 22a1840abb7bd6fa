/*
 * Tests the early-reflection engine against hand-kept copies of the preset 0 and preset 2 tap
 * tables. The filtered wet path is checked against double-precision reference filters that run on
 * the engine's own coefficients. TransparentEarlyRef overwrites every wet-path filter with
 * pass-through coefficients, so impulse responses show exact tap times and gains; each test calls
 * it after its last rate, width, pre-delay or pattern change. The suites cover construction
 * defaults, rate and room-factor changes, clear, pre-delay, width and the cross path, preset
 * lookup, empty patterns, allocation failure and long patterns.
 */
#include "hallverb/earlyref.h"
#include "hallverb/earlyref_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace hallverb;

namespace {

// Independent copy of the two patterns with data, as published for the hall.
struct SideTable {
    // Seconds per tap, index-matched with gain.
    std::vector<float> delaySec;
    // Linear gain per tap. Preset 2's gains are signed and can exceed 1.
    std::vector<float> gain;
};

// Preset 0 has 18 taps on each side; the room-size test checks that count.
const SideTable kPreset0L{{0.0043f, 0.0215f, 0.0225f, 0.0268f, 0.027f, 0.0298f, 0.0458f, 0.0485f, 0.0572f, 0.0587f,
                           0.0595f, 0.0612f, 0.0707f, 0.0708f, 0.0726f, 0.0741f, 0.0753f, 0.0797f},
                          {0.841f, 0.504f, 0.491f, 0.379f, 0.38f, 0.346f, 0.289f, 0.272f, 0.192f, 0.193f, 0.217f,
                           0.181f, 0.18f, 0.181f, 0.176f, 0.142f, 0.167f, 0.134f}};
const SideTable kPreset0R{{0.0053f, 0.0225f, 0.0235f, 0.0278f, 0.029f, 0.0288f, 0.0468f, 0.0475f, 0.0582f, 0.0577f,
                           0.0575f, 0.0622f, 0.0697f, 0.0718f, 0.0736f, 0.0751f, 0.0763f, 0.0817f},
                          {0.842f, 0.506f, 0.489f, 0.382f, 0.3f, 0.346f, 0.29f, 0.271f, 0.193f, 0.192f, 0.217f,
                           0.195f, 0.192f, 0.166f, 0.186f, 0.131f, 0.168f, 0.133f}};
// Preset 2 has four taps per side.
const SideTable kPreset2L{{0.009f, 0.0118f, 0.0205f, 0.0213f}, {1.35f, -1.15f, 1.15f, -1.14f}};
const SideTable kPreset2R{{0.0098f, 0.0145f, 0.0203f, 0.023f}, {1.36f, -1.16f, -1.0f, 1.14f}};

// The longest preset 0 tap, 0.0817 s, is 3921 samples at 48000 Hz, inside the 4096-sample buffers.
constexpr long kBlock = 4096;  // longer than the longest tap at 48000 Hz

void makeTransparent(biquadsec_f& f)
{
    // With b0 = 1 and every other coefficient 0, the section outputs its input and its history has
    // no effect.
    f.b0 = 1.0f;
    f.b1 = f.b2 = f.a1 = f.a2 = 0.0f;
}

void makeTransparent(onepole_f& f)
{
    // direct = 1 with feed and pole at 0 gives y = x, as refOnepole's update (y = direct·x +
    // state, state = pole·y + feed·x) shows.
    f.direct = 1.0f;
    f.feed = f.pole = 0.0f;
}

// The early reflections with every filter on the wet path passing the signal
// unchanged, so the output shows the raw tap positions and gains.
struct TransparentEarlyRef : earlyref_f {
    // Overwrites the coefficients of all eight wet-path filters and returns the engine so a test
    // can keep using it.
    TransparentEarlyRef& makeWetPathTransparent()
    {
        for (biquadsec_f* f : {&crossApL, &crossApR, &outApL, &outApR})
            makeTransparent(*f);
        for (onepole_f* f : {&highpassL, &highpassR, &lowpassL, &lowpassR})
            makeTransparent(*f);
        return *this;
    }
};

struct Stereo {
    std::vector<float> left, right;
};

Stereo run(earlyref_f& er, const std::vector<float>& inL, const std::vector<float>& inR)
{
    // Both outputs are sized from the left input, so the inputs must have the same length.
    Stereo out{std::vector<float>(inL.size(), 0.0f), std::vector<float>(inL.size(), 0.0f)};
    er.processreplace(inL.data(), inR.data(), out.left.data(), out.right.data(), static_cast<long>(inL.size()));
    return out;
}

std::vector<float> impulse(long length, long at = 0)
{
    std::vector<float> v(length, 0.0f);
    // at must lie inside [0, length).
    v[at] = 1.0f;
    return v;
}

// The side's taps as a sparse impulse response at the given rate.
std::vector<double> tapResponse(const SideTable& side, float factorFs, long length)
{
    std::vector<double> h(length, 0.0);
    for (std::size_t k = 0; k < side.gain.size(); ++k)
        h[static_cast<long>(factorFs * side.delaySec[k])] += side.gain[k];
    return h;
}

std::vector<double> delayed(const std::vector<double>& x, long by)
{
    std::vector<double> y(x.size(), 0.0);
    // Shifts x later by `by` samples. The first `by` samples stay zero, and nothing is written if
    // by exceeds the length.
    for (std::size_t n = static_cast<std::size_t>(by); n < x.size(); ++n)
        y[n] = x[n - by];
    return y;
}

// Double-precision reference filters running on the engine's coefficients.
std::vector<double> refBiquad(const biquadsec_f& c, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        y[n] = c.b0 * x[n] + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1, x1 = x[n], y2 = y1, y1 = y[n];
    }
    return y;
}

std::vector<double> refOnepole(const onepole_f& c, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    double state = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        // Output is the direct term plus the state carried from the previous sample. The state
        // then takes the pole and feed terms.
        y[n] = c.direct * x[n] + state;
        state = c.pole * y[n] + c.feed * x[n];
    }
    return y;
}

std::vector<double> scaled(const std::vector<double>& x, double g)
{
    std::vector<double> y(x);
    for (double& v : y)
        v *= g;
    return y;
}

// Output allpass, high-pass, low-pass: the end of each side's wet path.
std::vector<double> refOutputChain(const biquadsec_f& ap, const onepole_f& hp, const onepole_f& lp,
                                   const std::vector<double>& x)
{
    // The order is allpass first, then high-pass, then low-pass.
    return refOnepole(lp, refOnepole(hp, refBiquad(ap, x)));
}

void expectNear(const std::vector<float>& actual, const std::vector<double>& expected, double tolerance,
                const char* what)
{
    ASSERT_EQ(actual.size(), expected.size());
    // ASSERT stops at the first sample out of tolerance and reports its index.
    for (std::size_t n = 0; n < actual.size(); ++n)
        ASSERT_NEAR(actual[n], expected[n], tolerance) << what << " at sample " << n;
}

void expectLoaded(const earlyref_f& er, const SideTable& left, const SideTable& right, float factorFs)
{
    const hallverb::earlyref_state& reflections = er.reflectionState();
    ASSERT_EQ(reflections.tapsL, static_cast<long>(left.gain.size()));
    ASSERT_EQ(reflections.tapsR, static_cast<long>(right.gain.size()));
    for (long k = 0; k < reflections.tapsL; ++k) {
        EXPECT_EQ(reflections.gainL[k], left.gain[k]) << "left tap " << k;
        // Delays are stored unrounded, factorFs × seconds in float, so exact equality holds.
        // Truncation happens only where taps are read.
        EXPECT_EQ(reflections.delayL[k], factorFs * left.delaySec[k]) << "left tap " << k;
    }
    for (long k = 0; k < reflections.tapsR; ++k) {
        EXPECT_EQ(reflections.gainR[k], right.gain[k]) << "right tap " << k;
        EXPECT_EQ(reflections.delayR[k], factorFs * right.delaySec[k]) << "right tap " << k;
    }
}

bool allZero(const float* buffer, long size)
{
    return std::all_of(buffer, buffer + size, [](float v) { return v == 0.0f; });
}

void expectBiquadCoefficients(const biquadsec_f& actual, float f, float bw, float fs)
{
    biquadsec_f expected;
    // A fresh section designed with the same frequency, bandwidth and rate must match bit for bit.
    expected.setAllpass(f, bw, fs);
    EXPECT_EQ(actual.a1, expected.a1);
    EXPECT_EQ(actual.a2, expected.a2);
    EXPECT_EQ(actual.b0, expected.b0);
    EXPECT_EQ(actual.b1, expected.b1);
    EXPECT_EQ(actual.b2, expected.b2);
}

void expectOnepoleEqual(const onepole_f& actual, const onepole_f& expected)
{
    EXPECT_EQ(actual.pole, expected.pole);
    EXPECT_EQ(actual.direct, expected.direct);
    EXPECT_EQ(actual.feed, expected.feed);
}

}  // namespace

// ------------------------------------------------------------ construction

TEST(EarlyRefConstruction, SetsTheHallDefaults)
{
    earlyref_f er;
    const hallverb::earlyref_state& reflections = er.reflectionState();
    const hallverb::revbase_state& base = er.baseState();
    EXPECT_FLOAT_EQ(er.getdryr(), 0.8f);
    EXPECT_FLOAT_EQ(er.getwetr(), 0.5f);
    EXPECT_FLOAT_EQ(er.getwidth(), 0.2f);
    // 0.5 × (1 + 0.2) / 2 = 0.3 and 0.5 × (1 − 0.2) / 2 = 0.2.
    EXPECT_FLOAT_EQ(base.wet1, 0.3f);
    EXPECT_FLOAT_EQ(base.wet2, 0.2f);

    // As constructed, the cross delay is 14 samples. After setSampleRate(48000) the rate tests
    // expect 9.
    EXPECT_EQ(reflections.crossDelaySamples, 14);
    EXPECT_EQ(reflections.crossDelayL.size, 14);
    EXPECT_EQ(reflections.crossDelayR.size, 14);
    expectBiquadCoefficients(reflections.crossApL, 750.0f, 4.0f, 48000.0f);
    expectBiquadCoefficients(reflections.crossApR, 750.0f, 4.0f, 48000.0f);
    expectBiquadCoefficients(reflections.outApL, 150.0f, 4.0f, 48000.0f);
    expectBiquadCoefficients(reflections.outApR, 150.0f, 4.0f, 48000.0f);

    onepole_f lp, hp;
    lp.setLPF(20000.0f, 48000.0f);
    hp.setHPF(4.0f, 48000.0f);
    EXPECT_EQ(reflections.lowpassFreq, 20000.0f);
    EXPECT_EQ(reflections.highpassFreq, 4.0f);
    for (const onepole_f* f : {&reflections.lowpassL, &reflections.lowpassR})
        expectOnepoleEqual(*f, lp);
    for (const onepole_f* f : {&reflections.highpassL, &reflections.highpassR})
        expectOnepoleEqual(*f, hp);

    EXPECT_EQ(reflections.presetNo, 0);
    expectLoaded(er, kPreset0L, kPreset0R, 48000.0f);
    // 0.0043 × 48000 = 206.4, read as 206.
    EXPECT_EQ(static_cast<long>(reflections.delayL[0]), 206);
    EXPECT_EQ(reflections.gainL[0], 0.841f);
    // Each size here and in the rate and room tests equals the truncated longest tap plus 10: 3825
    // + 10 left, 3921 + 10 right.
    EXPECT_EQ(reflections.tapLineL.size, 3835);
    EXPECT_EQ(reflections.tapLineR.size, 3931);
}

// ------------------------------------------------------------- rate changes

struct RateCase {
    float fs;
    long tapLineL, tapLineR, crossDelay;
};

std::ostream& operator<<(std::ostream& os, const RateCase& c)
{
    return os << c.fs << " Hz";
}

class EarlyRefRate : public testing::TestWithParam<RateCase> {};

TEST_P(EarlyRefRate, ScalesTapsAndCrossDelaysButKeepsOutputFilters)
{
    const RateCase c = GetParam();
    earlyref_f er;
    const hallverb::earlyref_state& reflections = er.reflectionState();
    // The filters are copied before the rate change, so the test can show that setSampleRate
    // leaves their coefficients untouched.
    const onepole_f lpBefore = reflections.lowpassL;
    const onepole_f hpBefore = reflections.highpassR;

    er.setSampleRate(c.fs);

    // The tap lines and cross delays follow the new rate, and the cross and output allpasses are
    // redesigned for it.
    EXPECT_EQ(reflections.tapLineL.size, c.tapLineL);
    EXPECT_EQ(reflections.tapLineR.size, c.tapLineR);
    EXPECT_EQ(reflections.crossDelaySamples, c.crossDelay);
    EXPECT_EQ(reflections.crossDelayL.size, c.crossDelay);
    EXPECT_EQ(reflections.crossDelayR.size, c.crossDelay);
    expectLoaded(er, kPreset0L, kPreset0R, c.fs);
    expectBiquadCoefficients(reflections.crossApR, 750.0f, 4.0f, c.fs);
    expectBiquadCoefficients(reflections.outApL, 150.0f, 4.0f, c.fs);
    // Designed once for 48000 Hz: the corners move with the running rate.
    expectOnepoleEqual(reflections.lowpassL, lpBefore);
    expectOnepoleEqual(reflections.highpassR, hpBefore);
}

INSTANTIATE_TEST_SUITE_P(Rates, EarlyRefRate,
                         testing::Values(RateCase{48000.0f, 3835, 3931, 9}, RateCase{44100.0f, 3524, 3612, 8}));

TEST(EarlyRefRoomSize, HalfFactorHalvesTapDelaysAndClearsTheEngine)
{
    earlyref_f er;
    const hallverb::earlyref_state& reflections = er.reflectionState();
    er.setSampleRate(48000.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> inL(1000), inR(1000);
    for (long n = 0; n < 1000; ++n)
        inL[n] = noise(rng), inR[n] = noise(rng);
    // Noise fills the tap lines, the cross delays and the filter histories, so the zero checks
    // after the room change mean something.
    run(er, inL, inR);
    const std::vector<float> before(reflections.delayL.get(), reflections.delayL.get() + reflections.tapsL);

    er.setRSFactor(0.5f);

    ASSERT_EQ(reflections.tapsL, 18);
    for (long k = 0; k < reflections.tapsL; ++k)
        EXPECT_EQ(reflections.delayL[k], before[k] * 0.5f) << "tap " << k;
    // 0.0797 × 24000 = 1912.8 → 1912, plus 10. The right side is 1960 + 10.
    EXPECT_EQ(reflections.tapLineL.size, 1922);
    EXPECT_EQ(reflections.tapLineR.size, 1970);
    EXPECT_TRUE(allZero(reflections.tapLineL.buffer, reflections.tapLineL.size));
    EXPECT_TRUE(allZero(reflections.tapLineR.buffer, reflections.tapLineR.size));
    EXPECT_TRUE(allZero(reflections.crossDelayL.buffer, reflections.crossDelayL.size));
    EXPECT_TRUE(allZero(reflections.crossDelayR.buffer, reflections.crossDelayR.size));
    for (const biquadsec_f* f :
         {&reflections.crossApL, &reflections.crossApR, &reflections.outApL, &reflections.outApR})
        EXPECT_TRUE(f->x1 == 0.0f && f->x2 == 0.0f && f->y1 == 0.0f && f->y2 == 0.0f);
}

TEST(EarlyRefClear, SoundsAsANewEngineWhateverRanBefore)
{
    // mute() leaves the output filters ringing; clear() must not, whatever
    // the engine heard: after it an impulse gives a new engine's bits.
    earlyref_f fresh, used;
    fresh.setSampleRate(48000.0f);
    used.setSampleRate(48000.0f);
    // The right impulse at sample 7 keeps the two sides' own paths and the cross paths apart in
    // the reference output.
    const Stereo expected = run(fresh, impulse(4096), impulse(4096, 7));

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> inL(4096), inR(4096);
    for (std::size_t n = 0; n < inL.size(); ++n)
        inL[n] = noise(rng), inR[n] = noise(rng);
    run(used, inL, inR);
    used.clear();
    // After clear, both outputs must be bit-identical to the fresh engine's, filter state
    // included.
    const Stereo out = run(used, impulse(4096), impulse(4096, 7));

    EXPECT_EQ(out.left, expected.left);
    EXPECT_EQ(out.right, expected.right);
}

// ---------------------------------------------------------------- impulses

struct PreDelayCase {
    float ms;
    long shift;
};

std::ostream& operator<<(std::ostream& os, const PreDelayCase& c)
{
    return os << "pre-delay " << c.ms << " ms";
}

class EarlyRefTaps : public testing::TestWithParam<PreDelayCase> {};

// With every wet filter transparent the left output is the dry impulse plus
// exactly wetr x each tap gain, at the truncated tap time plus the pre-delay.
TEST_P(EarlyRefTaps, LeftImpulseAtFullWidthShowsEachTapOnItsOwnSideOnly)
{
    const PreDelayCase c = GetParam();
    TransparentEarlyRef er;
    er.setSampleRate(48000.0f);
    er.setwidth(1.0f);
    // The pre-delay is set before the filters are made transparent. The 1 ms case shifts every tap
    // by 48 samples at 48000 Hz.
    er.setPreDelay(c.ms);
    er.makeWetPathTransparent();

    const Stereo out = run(er, impulse(kBlock), std::vector<float>(kBlock, 0.0f));

    std::vector<float> expected(kBlock, 0.0f);
    // The dry gain of 0.8 applies to the input impulse at sample 0, undelayed.
    expected[0] = 0.8f;
    for (std::size_t k = 0; k < kPreset0L.gain.size(); ++k)
        expected[static_cast<long>(48000.0f * kPreset0L.delaySec[k]) + c.shift] = 0.5f * kPreset0L.gain[k];
    // Spot check of the first tap at 206 samples before comparing the whole buffer.
    EXPECT_EQ(out.left[206 + c.shift], 0.5f * 0.841f);
    EXPECT_EQ(out.left, expected);
    EXPECT_TRUE(allZero(out.right.data(), kBlock));
}

INSTANTIATE_TEST_SUITE_P(PreDelays, EarlyRefTaps, testing::Values(PreDelayCase{0.0f, 0}, PreDelayCase{1.0f, 48}));

struct WidthCase {
    bool prepared;  // prepared for playback: cross delays at 0.2 ms
    float width;
    long crossDelay;
};

std::ostream& operator<<(std::ostream& os, const WidthCase& c)
{
    return os << "width " << c.width << (c.prepared ? ", prepared" : ", as constructed");
}

class EarlyRefWetPath : public testing::TestWithParam<WidthCase> {};

// The full wet path against a double-precision model of the same chain: own
// taps at wet1, the other side's input and taps delayed, cross-allpassed and
// scaled by wet2, then output allpass, high-pass and low-pass.
TEST_P(EarlyRefWetPath, LeftImpulseMatchesTheFilteredReference)
{
    const WidthCase c = GetParam();
    earlyref_f er;
    const hallverb::earlyref_state& reflections = er.reflectionState();
    const hallverb::revbase_state& base = er.baseState();
    if (c.prepared)
        er.setSampleRate(48000.0f);
    er.setwidth(c.width);
    ASSERT_EQ(reflections.crossDelaySamples, c.crossDelay);

    const Stereo out = run(er, impulse(kBlock), std::vector<float>(kBlock, 0.0f));

    const std::vector<double> tapsL = tapResponse(kPreset0L, 48000.0f, kBlock);
    std::vector<double> leftInPlusTaps = tapsL;
    leftInPlusTaps[0] += 1.0;
    // The right side receives the left input together with the left taps, delayed by the cross
    // delay and passed through the right cross allpass.
    const std::vector<double> crossToRight = refBiquad(reflections.crossApR, delayed(leftInPlusTaps, c.crossDelay));

    std::vector<double> expectedL =
        refOutputChain(reflections.outApL, reflections.highpassL, reflections.lowpassL, scaled(tapsL, base.wet1));
    // The dry term is added after the chain, since the reference models the dry path as bypassing
    // the wet filters.
    expectedL[0] += 0.8;
    const std::vector<double> expectedR =
        refOutputChain(reflections.outApR, reflections.highpassR, reflections.lowpassR,
                       scaled(crossToRight, base.wet2));

    // The 2e-6 tolerance covers the rounding difference between the engine's float arithmetic and
    // the double reference.
    expectNear(out.left, expectedL, 2e-6, "left");
    expectNear(out.right, expectedR, 2e-6, "right");
    if (c.width == 1.0f) {
        EXPECT_TRUE(allZero(out.right.data(), kBlock));
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, EarlyRefWetPath,
                         testing::Values(WidthCase{true, 1.0f, 9}, WidthCase{true, 0.2f, 9},
                                         WidthCase{false, 0.2f, 14}));

// With transparent filters the cross path is exact: the other side's input
// and taps arrive after the cross delay at wet2, own taps at wet1.
TEST(EarlyRefCrossPath, RightImpulseReachesTheLeftAfterTheCrossDelay)
{
    TransparentEarlyRef er;
    const hallverb::revbase_state& base = er.baseState();
    er.setSampleRate(48000.0f);
    er.makeWetPathTransparent();

    const Stereo out = run(er, std::vector<float>(kBlock, 0.0f), impulse(kBlock));

    std::vector<float> expectedR(kBlock, 0.0f), expectedL(kBlock, 0.0f);
    expectedR[0] = 0.8f;
    // The right input's impulse itself crosses to the left after the 9-sample cross delay at wet2.
    expectedL[9] = base.wet2;
    for (std::size_t k = 0; k < kPreset0R.gain.size(); ++k) {
        const long at = static_cast<long>(48000.0f * kPreset0R.delaySec[k]);
        expectedR[at] = base.wet1 * kPreset0R.gain[k];
        // Each right tap appears on the left 9 samples later at wet2. With transparent filters
        // these are exact float products.
        expectedL[at + 9] = base.wet2 * kPreset0R.gain[k];
    }
    EXPECT_EQ(out.right, expectedR);
    EXPECT_EQ(out.left, expectedL);
}

// ------------------------------------------------------------------ presets

struct PresetCase {
    // The number passed to setPresetNo.
    long requested;
    // presetNo as read back after loading.
    long kept;
    // The tables the loaded pattern must match.
    const SideTable* left;
    const SideTable* right;
};

std::ostream& operator<<(std::ostream& os, const PresetCase& c)
{
    return os << "preset " << c.requested;
}

class EarlyRefPreset : public testing::TestWithParam<PresetCase> {};

TEST_P(EarlyRefPreset, LoadsItsTablesOrFallsBackToPresetZero)
{
    const PresetCase c = GetParam();
    earlyref_f er;
    er.setPresetNo(c.requested);
    er.setFsFactors();
    // setFsFactors runs before this check, so both the kept number and the loaded tables are seen
    // after a recompute.
    EXPECT_EQ(er.reflectionState().presetNo, c.kept);
    expectLoaded(er, *c.left, *c.right, 48000.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, EarlyRefPreset,
    testing::Values(PresetCase{2, 2, &kPreset2L, &kPreset2R}, PresetCase{0, 0, &kPreset0L, &kPreset0R},
                    // Known numbers whose tables are not in the product play preset 0.
                    PresetCase{1, 1, &kPreset0L, &kPreset0R}, PresetCase{11, 11, &kPreset0L, &kPreset0R},
                    PresetCase{13, 13, &kPreset0L, &kPreset0R}, PresetCase{22, 22, &kPreset0L, &kPreset0R},
                    // Unknown numbers become preset 0.
                    PresetCase{5, 0, &kPreset0L, &kPreset0R}, PresetCase{10, 0, &kPreset0L, &kPreset0R},
                    PresetCase{23, 0, &kPreset0L, &kPreset0R}, PresetCase{-1, 0, &kPreset0L, &kPreset0R}));

TEST(EarlyRefPresetCounts, KnowsTheDesignedCountsOfEveryNumber)
{
    long left = 0, right = 0;
    // designedTapCounts returns true with per-side counts for numbers it knows, including 14,
    // which no preset case loads. It returns false for unknown numbers.
    ASSERT_TRUE(designedTapCounts(13, left, right));
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, 12);
    ASSERT_TRUE(designedTapCounts(14, left, right));
    EXPECT_EQ(left, 11);
    EXPECT_EQ(right, 13);
    EXPECT_FALSE(designedTapCounts(5, left, right));
}

// ----------------------------------------------------- empty pattern, errors

namespace {

// A sentinel no processed sample can produce here, since the input is all ones.
constexpr float kUntouched = 12345.0f;

bool writesNothing(earlyref_f& er, long count)
{
    std::vector<float> in(64, 1.0f), outL(64, kUntouched), outR(64, kUntouched);
    // The same input buffer feeds both channels. A count of zero or less must return before any
    // output is written.
    er.processreplace(in.data(), in.data(), outL.data(), outR.data(), count);
    auto untouched = [](float v) { return v == kUntouched; };
    return std::all_of(outL.begin(), outL.end(), untouched) && std::all_of(outR.begin(), outR.end(), untouched);
}

}  // namespace

TEST(EarlyRefEmpty, NoSamplesOrNoTapsOnEitherSideWriteNothing)
{
    earlyref_f er;
    const hallverb::earlyref_state& reflections = er.reflectionState();
    EXPECT_TRUE(writesNothing(er, 0));
    EXPECT_TRUE(writesNothing(er, -3));
    // With preset 0 loaded, 64 samples do write output. This shows the checks above test the count
    // and not a silent engine.
    EXPECT_FALSE(writesNothing(er, 64));

    // Only the left side gets taps, and the right tap line shrinks to 10 samples. With either side
    // empty, nothing is written at all, not even the dry signal.
    er.loadReflection(kPreset0L.delaySec.data(), kPreset0L.gain.data(), nullptr, nullptr, 18, 0);
    EXPECT_EQ(reflections.tapsR, 0);
    EXPECT_EQ(reflections.tapLineR.size, 10);
    EXPECT_TRUE(writesNothing(er, 64));

    er.loadReflection(nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(reflections.tapLineL.size, 10);
    EXPECT_TRUE(writesNothing(er, 64));
}

TEST(EarlyRefAllocation, FailureReportsLeavesAnEmptyPatternAndPropagates)
{
    earlyref_f er;
    const hallverb::earlyref_state& reflections = er.reflectionState();
    // This right-side count makes the tap allocation fail. The engine reports it, resets both
    // sides to empty and rethrows.
    const long unallocatable = static_cast<long>(PTRDIFF_MAX / 4) + 1;

    testing::internal::CaptureStderr();
    EXPECT_THROW(er.loadReflection(kPreset0L.delaySec.data(), kPreset0L.gain.data(), kPreset0R.delaySec.data(),
                                   kPreset0R.gain.data(), 18, unallocatable),
                 std::bad_alloc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "earlyref::loadReflection() bad_alloc\n");

    EXPECT_EQ(reflections.tapsL, 0);
    EXPECT_EQ(reflections.tapsR, 0);
    // Both sides are left with no taps and null arrays, so processing writes nothing.
    EXPECT_EQ(reflections.gainL, nullptr);
    EXPECT_EQ(reflections.delayR, nullptr);
    EXPECT_TRUE(writesNothing(er, 64));

    // The engine recovers with the next successful load.
    er.setFsFactors();
    // setFsFactors reloads preset 0 into the emptied engine, and the full tables must match again.
    expectLoaded(er, kPreset0L, kPreset0R, 48000.0f);
}

// Pattern lengths around the size of the tap tables the sample loop works
// out per call: patterns longer than that take a path that truncates each
// delay per read. Both must place every tap exactly.
class EarlyRefLongPattern : public testing::TestWithParam<long> {};

TEST_P(EarlyRefLongPattern, EveryTapLandsAtItsTruncatedTimeWithItsGain)
{
    const long taps = GetParam();
    std::vector<float> delaySec(static_cast<std::size_t>(taps));
    std::vector<float> gain(static_cast<std::size_t>(taps));
    for (long k = 0; k < taps; ++k) {
        // Taps are 0.5 ms apart, 24 samples at 48000 Hz, starting at 4.8 → 4, so no two taps share
        // a sample.
        delaySec[static_cast<std::size_t>(k)] = 0.0001f + 0.0005f * static_cast<float>(k);
        // Alternating signs and shrinking magnitudes give every tap a distinct, recognisable gain.
        gain[static_cast<std::size_t>(k)] = (k % 2 == 0 ? 0.9f : -0.7f) / static_cast<float>(k + 1);
    }

    TransparentEarlyRef er;
    er.setSampleRate(48000.0f);
    er.setwidth(1.0f);
    // The same table feeds both sides. At width 1 the right output stays silent for a left
    // impulse.
    er.loadReflection(delaySec.data(), gain.data(), delaySec.data(), gain.data(), taps, taps);
    er.makeWetPathTransparent();

    // 16 spare samples past the last tap, so its sample is inside the buffer.
    const long length = static_cast<long>(48000.0f * delaySec.back()) + 16;
    const Stereo out = run(er, impulse(length), std::vector<float>(static_cast<std::size_t>(length), 0.0f));

    std::vector<float> expected(static_cast<std::size_t>(length), 0.0f);
    expected[0] = 0.8f;
    for (long k = 0; k < taps; ++k)
        expected[static_cast<std::size_t>(static_cast<long>(48000.0f * delaySec[static_cast<std::size_t>(k)]))] +=
            0.5f * gain[static_cast<std::size_t>(k)];
    EXPECT_EQ(out.left, expected);
    EXPECT_TRUE(allZero(out.right.data(), length));
}

// 18 matches preset 0. The other counts reach past it, up to 150.
INSTANTIATE_TEST_SUITE_P(TapCounts, EarlyRefLongPattern, testing::Values(18L, 64L, 65L, 150L));
