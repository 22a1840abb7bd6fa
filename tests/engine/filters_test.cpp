/*
 * Checks the filter building blocks: the one-pole low- and high-pass, the DC blocker, the
 * direct-form biquad with its allpass and shelf designs, and the sine oscillator. The
 * frequency-response helpers evaluate each filter's transfer function in double from its float
 * coefficients, so each design is checked against its analytic magnitude. The remaining tests
 * drive process() one sample at a time and check exact outputs, that mute() clears state but keeps
 * coefficients, and how rounding drifts or settles.
 */
#include "hallverb/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace hallverb;

namespace {

constexpr double kPi = 3.141592653589793;

// Magnitude of a biquad's response at frequency f, evaluated in double from
// its float coefficients.
double magnitude(const biquadsec_f& q, double f, double fs)
{
    // z1 is e^(-jω), the unit delay at frequency f: f = fs/4 gives -j, and f = 0 gives 1 (the DC
    // gain).
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    const auto num = double(q.b0) + double(q.b1) * z1 + double(q.b2) * z2;
    // The denominator adds a1 and a2, matching a step that subtracts a1·y1 and a2·y2 (see
    // StepIsDirectFormOne).
    const auto den = 1.0 + double(q.a1) * z1 + double(q.a2) * z2;
    return std::abs(num / den);
}

double magnitude(const onepole_f& p, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    // Unlike the biquad, the one-pole's denominator subtracts the pole, so its step adds pole
    // times the previous output.
    return std::abs((double(p.direct) + double(p.feed) * z1) / (1.0 - double(p.pole) * z1));
}

double decibels(double gain)
{
    return 20.0 * std::log10(gain);
}

bool withinOneUlp(float value, float target)
{
    // The two nextafter calls step one ulp away from zero and toward it, so 1.0f accepts 1 -
    // 2^-24, 1 and 1 + 2^-23.
    return value == target || value == std::nextafter(target, 2.0f * target) || value == std::nextafter(target, 0.0f);
}

}  // namespace

// ---------------------------------------------------------------- onepole_f

TEST(OnePole, LowPassAtQuarterRateAveragesTwoSamples)
{
    onepole_f lp;
    lp.setLPF(12000.0f, 48000.0f);
    // At a quarter of the rate the pole falls to zero, leaving a two-tap average: 2 gives 1, then
    // (4+2)/2 = 3, (-2+4)/2 = 1, (0-2)/2 = -1.
    EXPECT_EQ(lp.pole, 0.0f);
    EXPECT_EQ(lp.direct, 0.5f);
    EXPECT_EQ(lp.feed, 0.5f);
    std::vector<float> out;
    for (float x : {2.0f, 4.0f, -2.0f, 0.0f})
        out.push_back(lp.process(x));
    EXPECT_EQ(out, (std::vector<float>{1.0f, 3.0f, 1.0f, -1.0f}));
}

TEST(OnePole, DesignsAreThreeDecibelsDownAtTheCutoff)
{
    for (float f : {4.0f, 500.0f, 3600.0f, 10000.0f}) {
        onepole_f lp, hp;
        lp.setLPF(f, 48000.0f);
        hp.setHPF(f, 48000.0f);
        // sqrt(0.5) is the -3.01 dB point of both designs.
        EXPECT_NEAR(magnitude(lp, f, 48000.0), std::sqrt(0.5), 1e-5) << f;
        EXPECT_NEAR(magnitude(hp, f, 48000.0), std::sqrt(0.5), 1e-5) << f;
        // float coefficients of a low corner round by a few parts in 1e5
        EXPECT_NEAR(magnitude(lp, 0.0, 48000.0), 1.0, 1e-4) << f;
        EXPECT_NEAR(magnitude(hp, 24000.0, 48000.0), 1.0, 1e-4) << f;
    }
}

// In float the high-pass does not reach exactly 0 on DC: pole and feed do not
// cancel to the last bit, so a 4 Hz high-pass settles about 85 dB down.
TEST(OnePole, HighPassSettlesAtATinyResidualOnDc)
{
    onepole_f hp;
    hp.setHPF(4.0f, 48000.0f);
    float y = 0.0f;
    for (int i = 0; i < 20 * 48000; ++i)
        y = hp.process(1.0f);
    // After 20 s, 960000 samples, any true decay is long gone; what remains is the rounding floor.
    EXPECT_NEAR(decibels(std::fabs(y)), -85.0, 1.0);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(hp.process(1.0f), y);  // settled, not still decaying

    hp.mute();
    EXPECT_EQ(hp.state, 0.0f);
}

TEST(OnePole, StepFlushesNonFiniteState)
{
    onepole_f lp;
    lp.setLPF(1000.0f, 48000.0f);
    // process(0) must return 0 and reset the state to 0, not carry the infinity forward.
    lp.state = std::numeric_limits<float>::infinity();
    EXPECT_EQ(lp.process(0.0f), 0.0f);
    EXPECT_EQ(lp.state, 0.0f);
}

// ---------------------------------------------------------------- dcblock_f

TEST(DcBlocker, CoefficientAndDecayOfAConstantInput)
{
    dcblock_f dc;
    EXPECT_EQ(dc.coef, 0.9999f);
    dc.setCutoff(2.5f, 48000.0f);
    // The test pins this value to within 5e-7; it is not derived here.
    EXPECT_NEAR(dc.coef, 0.999433f, 5e-7f);

    // With both histories at zero, the first output equals the input.
    float previous = dc.process(1.0f);
    EXPECT_EQ(previous, 1.0f);
    for (int i = 0; i < 20000; ++i) {
        const float y = dc.process(1.0f);
        // ASSERT stops at the first sample that fails to fall, instead of reporting thousands.
        ASSERT_LT(y, previous);
        previous = y;
    }
    // 0.999433^20000 = exp(-11.34), about 1.2e-5, so the bound of 2e-5 holds with little room.
    EXPECT_LT(previous, 2e-5f);

    dc.mute();
    EXPECT_EQ(dc.prevIn, 0.0f);
    EXPECT_EQ(dc.prevOut, 0.0f);
}

// -------------------------------------------------------------- biquadsec_f

TEST(Biquad, StepIsDirectFormOne)
{
    biquadsec_f q;
    q.b0 = 0.5f;
    q.b1 = 0.25f;
    q.b2 = 0.125f;
    q.a1 = -0.5f;
    q.a2 = 0.25f;
    std::vector<float> out;
    for (float x : {1.0f, 0.0f, 0.0f, 0.0f})
        out.push_back(q.process(x));
    // y0 = .5; y1 = .25 + .5 y0; y2 = .125 + .5 y1 - .25 y0; y3 = .5 y2 - .25 y1
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.25f, 0.0f}));

    q.mute();
    // A zero sum is exact only because mute zeroes all four histories.
    EXPECT_EQ(q.x1 + q.x2 + q.y1 + q.y2, 0.0f);
    EXPECT_EQ(q.b0, 0.5f);  // coefficients stay
}

TEST(Biquad, AllpassIsSymmetricWithUnitMagnitude)
{
    biquadsec_f ap;
    ap.setAllpass(750.0f, 4.0f, 48000.0f);
    EXPECT_EQ(ap.b0, ap.a2);
    EXPECT_EQ(ap.b1, ap.a1);
    // With b0 = a2, b1 = a1 and b2 = 1, the numerator is the denominator reversed, which gives
    // unit magnitude at every frequency.
    EXPECT_TRUE(withinOneUlp(ap.b2, 1.0f)) << ap.b2;
    for (double f : {20.0, 150.0, 750.0, 5000.0, 20000.0})
        EXPECT_NEAR(magnitude(ap, f, 48000.0), 1.0, 1e-5) << f;
}

TEST(Biquad, ZeroDecibelShelvesAreIdentities)
{
    for (float f0 : {1.0f, 500.0f, 3600.0f, 24000.0f}) {
        biquadsec_f low, high;
        low.setLowShelf(f0, 0.0f, 48000.0f);
        high.setHighShelf(f0, 0.0f, 48000.0f);
        for (const biquadsec_f* q : {&low, &high}) {
            EXPECT_EQ(q->b1, q->a1) << f0;
            EXPECT_EQ(q->b2, q->a2) << f0;
            // At 0 dB the numerator equals the denominator, so H(z) is 1 within rounding.
            EXPECT_TRUE(withinOneUlp(q->b0, 1.0f)) << f0 << ": " << q->b0;
        }
    }
}

TEST(Biquad, ShelvesGiveTheirGainOnTheirSideAndHalfAtTheCorner)
{
    struct Case {
        float gainDb;
        float corner;
    } cases[] = {{6.0f, 500.0f}, {-10.8587f, 3600.0f}, {1.0739f, 500.0f}};
    for (const Case& c : cases) {
        biquadsec_f low, high;
        low.setLowShelf(c.corner, c.gainDb, 48000.0f);
        high.setHighShelf(c.corner, c.gainDb, 48000.0f);
        // 0 Hz is DC and 24000 Hz is Nyquist at 48 kHz.
        EXPECT_NEAR(decibels(magnitude(low, 0.0, 48000.0)), c.gainDb, 1e-3);
        EXPECT_NEAR(decibels(magnitude(low, 24000.0, 48000.0)), 0.0, 1e-3);
        EXPECT_NEAR(decibels(magnitude(low, c.corner, 48000.0)), c.gainDb / 2, 1e-3);
        EXPECT_NEAR(decibels(magnitude(high, 0.0, 48000.0)), 0.0, 1e-3);
        EXPECT_NEAR(decibels(magnitude(high, 24000.0, 48000.0)), c.gainDb, 1e-3);
        EXPECT_NEAR(decibels(magnitude(high, c.corner, 48000.0)), c.gainDb / 2, 1e-3);
    }
}

// ----------------------------------------------------------------- sinlfo_f

TEST(Oscillator, StartsAtSinePhaseZero)
{
    sinlfo_f lfo;
    EXPECT_EQ(lfo.re, 1.0f);
    EXPECT_EQ(lfo.im, 0.0f);
    EXPECT_EQ(lfo.renormPeriod, 10000);
    lfo.setFrequency(0.9f, 48000.0f);
    const float depth = 0.31f;
    for (int round = 0; round < 2; ++round) {
        // Each output is depth times the phasor's imaginary part before it rotates, so the first
        // is 0 and the second is depth·sinw; the second round shows that mute returns the phasor
        // to that start.
        EXPECT_EQ(lfo.process(depth), 0.0f);
        EXPECT_EQ(lfo.process(depth), depth * lfo.sinw);
        for (int i = 0; i < 1234; ++i)
            lfo.process(depth);
        lfo.mute();
        EXPECT_EQ(lfo.counter, 0);
    }
}

TEST(Oscillator, AngleFromTheFloatStep)
{
    sinlfo_f lfo;
    lfo.setFrequency(1.3f, 48000.0f);
    const float step = 1.3f / 48000.0f;
    EXPECT_EQ(lfo.step, step);
    // The expected angle is 2π times the float step widened to double, then rounded to float; cos
    // and sin of that float must match exactly.
    const float w = static_cast<float>(2.0 * kPi * static_cast<double>(step));
    EXPECT_EQ(lfo.cosw, std::cos(w));
    EXPECT_EQ(lfo.sinw, std::sin(w));
}

TEST(Oscillator, CompletesItsPeriodAndStaysInBounds)
{
    sinlfo_f lfo;
    lfo.setFrequency(1000.0f, 48000.0f);
    // 1000 Hz at 48 kHz is 48 samples per period, so the phasor returns to (1, 0).
    for (int i = 0; i < 48; ++i)
        lfo.process(1.0f);
    EXPECT_NEAR(lfo.re, 1.0f, 1e-5f);
    EXPECT_NEAR(lfo.im, 0.0f, 1e-5f);

    const float depth = 0.7f;
    float low = 0.0f, high = 0.0f;
    // With renormPeriod 10000, 100000 samples pass through about nine renormalisations.
    for (int i = 0; i < 100000; ++i) {  // crosses several renormalisations
        const float o = lfo.process(depth);
        low = std::min(low, o);
        high = std::max(high, o);
    }
    EXPECT_GE(low, -depth);
    EXPECT_LE(high, depth);
    EXPECT_NEAR(low, -depth, 1e-3f);
    EXPECT_NEAR(high, depth, 1e-3f);
}

// At 1 Hz and 48 kHz the per-sample cosine rounds to exactly 1, so every
// rotation lengthens the phasor slightly: after one period it is back only
// to about 1e-4, and the renormalisation is what holds it near unit length.
TEST(Oscillator, SlowRateDriftsUntilRenormalised)
{
    sinlfo_f lfo;
    lfo.setFrequency(1.0f, 48000.0f);
    // w = 2π/48000 ≈ 1.309e-4, so 1 - cos w ≈ 8.6e-9, below half the float spacing under 1 (about
    // 3e-8), and cos rounds to 1.
    EXPECT_EQ(lfo.cosw, 1.0f);
    for (int i = 0; i < 48000; ++i)
        lfo.process(1.0f);
    EXPECT_NEAR(lfo.re, 1.0f, 2e-4f);
    EXPECT_NEAR(lfo.im, 0.0f, 2e-4f);

    lfo.mute();
    for (int i = 0; i < 10001; ++i)
        lfo.process(1.0f);
    // With cosw = 1, each step multiplies the squared length by 1 + sinw², about 1 + 1.7e-8; over
    // 10001 steps the length grows about 8.6e-5, well past 1e-6.
    EXPECT_EQ(lfo.counter, 10001);
    EXPECT_GT(std::hypot(lfo.re, lfo.im), 1.0 + 1e-6);
    lfo.process(1.0f);  // the 10002nd step renormalises
    EXPECT_EQ(lfo.counter, 0);
    EXPECT_NEAR(std::hypot(lfo.re, lfo.im), 1.0, 1e-6);
}
