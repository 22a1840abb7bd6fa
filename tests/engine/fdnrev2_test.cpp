// The late reverb the plug-in runs: diffuser and wander sizes, the decay
// shelves, the setters the processor drives, the measured decay time and the
// hand-over to the plain network.
#include "hallverb/fdnrev2.h"

#include "late_reverb_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace hallverb;
using namespace latetest;

namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.141592653589793;

// Response magnitude in dB of a section at z = e^(j w), from its float
// coefficients evaluated in double.
double responseDb(const biquadsec_f& q, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const auto num = double(q.b0) + double(q.b1) * z1 + double(q.b2) * z2;
    const auto den = 1.0 + double(q.a1) * z1 + double(q.a2) * z2;
    return 20.0 * std::log10(std::abs(num / den));
}

bool withinOneUlp(float value, float target)
{
    return value == target || value == std::nextafter(target, 2.0f * target) ||
           value == std::nextafter(target, 0.0f);
}

bool isFlat(const biquadsec_f& q)
{
    return withinOneUlp(q.b0, 1.0f) && q.b1 == q.a1 && q.b2 == q.a2;
}

bool sameCoefficients(const biquadsec_f& a, const biquadsec_f& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

struct ExtendedSizes {
    float rate;
    long diffL[10];
    long diffR[10];
    long diffuserRange;
    long wander;
};

// The left and right diffuser lengths at 44100 Hz follow from the 34125 Hz
// tables by the same rounding to primes as at 48000 Hz.
const ExtendedSizes kExtendedSizes[] = {
    {44100.0f,
     {797, 691, 563, 449, 281, 211, 191, 157, 149, 97},
     {787, 709, 541, 479, 307, 211, 181, 173, 149, 103},
     13,
     971},
    {48000.0f,
     {877, 757, 613, 491, 307, 227, 211, 173, 157, 107},
     {853, 769, 587, 521, 331, 227, 197, 191, 157, 113},
     17,
     1061},
};

}  // namespace

// ------------------------------------------------------------- construction

TEST(FdnExtended, ConstructionSizesEverythingForTheDefaultRate)
{
    fdnrev2_f model;
    const hallverb::fdnrev2_state& extended = model.extendedState();
    const hallverb::fdnrev_state& lines = model.networkState();
    EXPECT_EQ(lines.rt60, 2.0f);
    EXPECT_EQ(extended.lowDecayFactor, 1.3f);
    EXPECT_EQ(extended.highDecayFactor, 0.3f);
    EXPECT_EQ(extended.lowXoverFreq, 500.0f);
    EXPECT_EQ(extended.highXoverFreq, 3600.0f);
    EXPECT_EQ(lines.loopdamp, 3600.0f);  // the damping frequency is the high crossover
    EXPECT_EQ(extended.wanderDepth, 0.3f);
    EXPECT_EQ(lines.lfoDepth, 0.31f);
    for (const allpassm_f& diffuser : extended.diffL)
        EXPECT_EQ(diffuser.decay, -0.78f);
    EXPECT_EQ(extended.wanderL.size, 1061);
    EXPECT_EQ(extended.wanderR.size, 1061);
    EXPECT_EQ(extended.wanderL.feedback, 0.0f);
    EXPECT_EQ(extended.wanderR.dampGain, 1.0f);
    EXPECT_NEAR(lines.line[0].gain, 0.206903f, 5e-7);
}

TEST(FdnExtended, DiffuserAndWanderSizesFollowTheSampleRate)
{
    for (const ExtendedSizes& expected : kExtendedSizes) {
        SCOPED_TRACE(expected.rate);
        fdnrev2_f model;
        const hallverb::fdnrev2_state& extended = model.extendedState();
        model.setSampleRate(expected.rate);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(extended.diffL[i].modDepth, expected.diffuserRange);
            EXPECT_EQ(extended.diffR[i].modDepth, expected.diffuserRange);
            EXPECT_EQ(extended.diffL[i].size - extended.diffL[i].modDepth, expected.diffL[i]) << "left " << i;
            EXPECT_EQ(extended.diffR[i].size - extended.diffR[i].modDepth, expected.diffR[i]) << "right " << i;
        }
        EXPECT_EQ(extended.wanderL.size, expected.wander);
        EXPECT_EQ(extended.wanderR.size, expected.wander);
    }
}

TEST(FdnExtended, RoomSizeScalesDiffuserLengthsButNotTheirModulationRange)
{
    fdnrev2_f model;
    const hallverb::fdnrev2_state& extended = model.extendedState();
    model.setRSFactor(0.5f);
    // 617 x 24000 / 34125 = 433.9, and 433 is prime
    EXPECT_EQ(extended.diffL[0].size - extended.diffL[0].modDepth, 433);
    EXPECT_EQ(extended.diffL[0].modDepth, 17);
    EXPECT_EQ(extended.wanderL.size, 1061);
}

// ---------------------------------------------------------- decay shelves

TEST(FdnExtended, ShelfGainsStretchAndShortenTheBandDecays)
{
    fdnrev2_f model;  // rt60 2, factors 1.3 and 0.3, crossovers 500 and 3600 Hz
    const hallverb::fdnrev2_state& extended = model.extendedState();
    const hallverb::fdnrev_state& lines = model.networkState();
    ASSERT_EQ(lines.loopAp[0].size + lines.line[0].size, 7446);
    // A slope-1 shelf reaches its full gain at DC (low) or Nyquist (high).
    EXPECT_NEAR(responseDb(extended.lowShelf[0], 0.0), 1.0739, 1e-3);
    EXPECT_NEAR(responseDb(extended.highShelf[0], kPi), -10.8587, 1e-3);
    // ... and half of it at the corner.
    EXPECT_NEAR(responseDb(extended.lowShelf[0], 2 * kPi * 500 / kRate), 1.0739 / 2, 1e-2);
    EXPECT_NEAR(responseDb(extended.highShelf[0], 2 * kPi * 3600 / kRate), -10.8587 / 2, 1e-2);
}

TEST(FdnExtended, UnitDecayFactorsOrNoDecayTimeLeaveTheShelvesFlat)
{
    struct Case {
        const char* name;
        float seconds;
        float lowFactor;
        float highFactor;
    };
    const Case cases[] = {
        {"unit factors", 2.0f, 1.0f, 1.0f},
        {"zero decay time", 0.0f, 1.3f, 0.3f},
        {"negative decay time", -1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fdnrev2_f model;
        const hallverb::fdnrev2_state& extended = model.extendedState();
        model.setdamplomult(c.lowFactor);
        model.setdamphimult(c.highFactor);
        model.setrt60(c.seconds);
        for (int k = 0; k < 8; ++k) {
            EXPECT_TRUE(isFlat(extended.lowShelf[k])) << "low " << k;
            EXPECT_TRUE(isFlat(extended.highShelf[k])) << "high " << k;
        }
    }
}

TEST(FdnExtended, LowCrossoverStaysBetweenTheLowestCornerAndTheFrequencyLimit)
{
    struct Case {
        float requested;
        float stored;
        float designedAs;
    };
    // The lowest corner is a fraction of the rate (4.8 Hz at 48 kHz).
    const float lowest = kRate * revbase_f::kLowestCornerFraction;
    const Case cases[] = {{0.5f, 0.5f, lowest}, {30000.0f, 23520.0f, 23520.0f}, {-3.0f, 0.0f, lowest}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        fdnrev2_f limited;
        limited.setdamplofreq(c.requested);
        fdnrev2_f reference;
        reference.setdamplofreq(c.designedAs);
        EXPECT_EQ(limited.extendedState().lowXoverFreq, c.stored);
        for (int k = 0; k < 8; ++k)
            EXPECT_TRUE(sameCoefficients(limited.extendedState().lowShelf[k], reference.extendedState().lowShelf[k]))
                << "line " << k;
    }
}

TEST(FdnExtended, LoopDampingSetsTheHighCrossover)
{
    fdnrev2_f model;
    const hallverb::fdnrev2_state& extended = model.extendedState();
    model.setloopdamp(30000.0f);
    EXPECT_EQ(extended.highXoverFreq, 23520.0f);
    EXPECT_EQ(model.networkState().loopdamp, 23520.0f);
    model.setloopdamp(8000.0f);
    EXPECT_EQ(extended.highXoverFreq, 8000.0f);
    // The shelves are redesigned at the new corner: half the gain there.
    const double fullGain = responseDb(extended.highShelf[0], kPi);
    EXPECT_NEAR(responseDb(extended.highShelf[0], 2 * kPi * 8000 / kRate), fullGain / 2, 2e-2);
}

// -------------------------------------------------------- plain setters

TEST(FdnExtended, ModulationDepthNeverReachesZero)
{
    const float cases[][2] = {{0.0f, 0.001f}, {0.25f, 0.25f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        fdnrev2_f model;
        model.setmoddepth(c[0]);
        EXPECT_EQ(model.extendedState().wanderDepth, c[1]);
        EXPECT_EQ(model.networkState().lfoDepth, c[1]);
    }
}

TEST(FdnExtended, WanderLengthInMillisecondsNeverBelowOneSample)
{
    struct Case {
        float ms;
        float stored;
        long length;
    };
    const Case cases[] = {{0.0f, 0.0f, 1}, {22.0f, 22.0f, 1061}, {-5.0f, 0.0f, 1}, {0.15f, 0.15f, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        fdnrev2_f model;
        const hallverb::fdnrev2_state& extended = model.extendedState();
        model.setwander(c.ms);
        EXPECT_EQ(extended.wanderDelay, c.stored);
        EXPECT_EQ(extended.wanderL.size, c.length);
        EXPECT_EQ(extended.wanderR.size, c.length);
    }
}

TEST(FdnExtended, InputDiffusionIsNegativeOnAllTwentyDiffusers)
{
    for (float amount : {0.0f, 0.5f, 0.78f}) {
        fdnrev2_f model;
        const hallverb::fdnrev2_state& extended = model.extendedState();
        model.setidiffusion1(amount);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(extended.diffL[i].feedback, -amount);
            EXPECT_EQ(extended.diffL[i].decay, -amount);
            EXPECT_EQ(extended.diffR[i].decay, -amount);
        }
    }
}

TEST(FdnExtended, ModulationRateMovesOnlyTheWanderOscillator)
{
    fdnrev2_f model;
    const hallverb::fdnrev2_state& extended = model.extendedState();
    const hallverb::fdnrev_state& lines = model.networkState();
    const float loopCos = lines.lfo1.cosw;
    model.setmodrate(0.5f);
    EXPECT_EQ(extended.wanderRate, 0.5f);
    EXPECT_EQ(extended.wanderLfo.step, 0.5f / kRate);
    EXPECT_EQ(lines.lfo1.cosw, loopCos);
    EXPECT_EQ(lines.lfo1Freq, 0.9f);
    model.setmodrate(30000.0f);
    EXPECT_EQ(extended.wanderRate, 23520.0f);
}

// ------------------------------------------------------------- behaviour

namespace {

struct DecayCase {
    const char* name;
    float seconds;
    float roomFactor;
    float lowFactor;
    float highFactor;
    Band band;
    float bandCorner;
    double expectedSeconds;
};

// Both factors 1 make the decay flat, so the broadband decay is rt60; the band
// cases check that the shelves stretch or shorten their own band.
const DecayCase kDecayCases[] = {
    {"flat 1 s", 1.0f, 1.0f, 1.0f, 1.0f, Band::full, 0.0f, 1.0},
    {"flat 2 s", 2.0f, 1.0f, 1.0f, 1.0f, Band::full, 0.0f, 2.0},
    {"flat 2 s, half room", 2.0f, 0.5f, 1.0f, 1.0f, Band::full, 0.0f, 2.0},
    {"flat 4 s", 4.0f, 1.0f, 1.0f, 1.0f, Band::full, 0.0f, 4.0},
    {"low band doubled", 1.5f, 1.0f, 2.0f, 1.0f, Band::low, 100.0f, 3.0},
    {"high band halved", 2.0f, 1.0f, 1.0f, 0.5f, Band::high, 12000.0f, 1.0},
};

}  // namespace

TEST(FdnExtended, MeasuredDecayMatchesTheDecayTime)
{
    for (const DecayCase& c : kDecayCases) {
        SCOPED_TRACE(c.name);
        fdnrev2_f model;
        model.setdryr(0.0f);
        model.setRSFactor(c.roomFactor);
        model.setdamplomult(c.lowFactor);
        model.setdamphimult(c.highFactor);
        model.setrt60(c.seconds);
        model.mute();
        const long length = static_cast<long>(1.4 * c.expectedSeconds * kRate) + 24000;
        const Stereo response = process(model, leftImpulse(length));
        const double measured = decayTimeSeconds(bandEnergy(response, c.band, c.bandCorner, kRate), kRate);
        EXPECT_NEAR(measured, c.expectedSeconds, 0.1 * c.expectedSeconds);
    }
}

TEST(FdnExtended, TypeFortyRunsThePlainNetwork)
{
    fdnrev2_f extended;
    fdnrev_f plain;
    extended.setReverbType(40);
    extended.mute();
    plain.mute();
    const Stereo input = noise(30000);
    const Stereo fromExtended = process(extended, input);
    const Stereo fromPlain = process(plain, input);
    EXPECT_EQ(fromExtended.left, fromPlain.left);
    EXPECT_EQ(fromExtended.right, fromPlain.right);

    // The extended model's own processing is a different sound.
    extended.setReverbType(0);
    extended.mute();
    EXPECT_NE(process(extended, input).left, fromPlain.left);
}

// Pre-delay and wander are automated on the audio thread. With the lines
// reserved for the longest settings, every change is arranged in the arrays
// already there, and sounds exactly as on an engine whose lines were given
// fresh arrays as they grew.
TEST(FdnExtended, ReservedPreDelayAndWanderLinesChangeLengthInPlace)
{
    struct Step {
        float preDelayMs;
        float wanderMs;
    } steps[] = {
        {10.0f, 0.1f}, {120.0f, 3.0f}, {35.5f, 0.15f}, {250.0f, 5.0f}, {0.1f, 0.0f}, {80.0f, 2.2f}, {249.9f, 4.9f},
    };

    fdnrev2_f reserved;
    fdnrev2_f growing;
    reserved.reservePreDelay(250.0f);
    reserved.reserveWander(5.0f);
    EXPECT_EQ(reserved.baseState().delayWetL.capacity, 12000);
    // The construction's own wander time may already have made more room.
    EXPECT_GE(reserved.extendedState().wanderL.capacity, reserved.wanderSamples(5.0f));
    EXPECT_GE(reserved.extendedState().wanderR.capacity, reserved.wanderSamples(5.0f));

    const float* preDelayArrays[2] = {reserved.baseState().delayWetL.buffer, reserved.baseState().delayWetR.buffer};
    const float* wanderArrays[2] = {reserved.extendedState().wanderL.buffer, reserved.extendedState().wanderR.buffer};
    std::uint32_t seed = 1;

    for (const Step& step : steps) {
        for (fdnrev2_f* engine : {&reserved, &growing}) {
            engine->setPreDelay(step.preDelayMs);
            engine->setwander(step.wanderMs);
        }
        EXPECT_EQ(reserved.baseState().delayWetL.size, growing.baseState().delayWetL.size) << step.preDelayMs;
        EXPECT_EQ(reserved.extendedState().wanderL.size, growing.extendedState().wanderL.size) << step.wanderMs;
        EXPECT_EQ(reserved.baseState().delayWetL.buffer, preDelayArrays[0]) << step.preDelayMs;
        EXPECT_EQ(reserved.baseState().delayWetR.buffer, preDelayArrays[1]) << step.preDelayMs;
        EXPECT_EQ(reserved.extendedState().wanderL.buffer, wanderArrays[0]) << step.wanderMs;
        EXPECT_EQ(reserved.extendedState().wanderR.buffer, wanderArrays[1]) << step.wanderMs;

        const Stereo input = noise(15000, seed++);
        const Stereo a = process(reserved, input);
        const Stereo b = process(growing, input);
        ASSERT_EQ(a.left, b.left) << step.preDelayMs << " ms, wander " << step.wanderMs << " ms";
        ASSERT_EQ(a.right, b.right) << step.preDelayMs << " ms, wander " << step.wanderMs << " ms";
    }
}

TEST(FdnExtended, AnOverflowingInputDoesNotSilenceTheReverbForGood)
{
    // The input DC blockers keep their unflushed recursion, so values near the
    // largest float overflow them to infinity; that must not stay there.
    fdnrev2_f model;
    const hallverb::fdnrev_state& lines = model.networkState();
    Stereo burst = silence(256);
    for (long i = 0; i < 256; ++i)
        burst.left[i] = burst.right[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 3.4e38f;
    const Stereo out = process(model, burst);
    for (long i = 0; i < 256; ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    for (dcblock_f dc : {lines.dcL, lines.dcR}) {
        EXPECT_TRUE(std::isfinite(dc.prevIn));
        EXPECT_TRUE(std::isfinite(dc.prevOut));
        // Started again from silence, it lets the next input into the loop
        // (a blocker stuck at infinity would give flushed zeros for ever).
        EXPECT_EQ(dc.process(0.5f), 0.5f);
    }
}

// setDecayShape is the five decay setters in one call: whatever moved, from
// whatever the model held, it renders the bits the setters give one by one.
// At 22.05 kHz the high crossovers above 10.8 kHz are limited.
TEST(FdnExtended, DecayShapeInOneCallEqualsTheFiveSetters)
{
    struct Shape {
        float seconds, lowHz, lowFactor, highHz, highFactor;
    };
    const Shape from{2.5f, 200.0f, 1.3f, 6000.0f, 0.5f};
    const Shape cases[] = {
        {7.0f, 200.0f, 1.3f, 6000.0f, 0.5f},   // the decay alone
        {2.5f, 450.0f, 1.3f, 6000.0f, 0.5f},   // one crossover
        {2.5f, 200.0f, 1.3f, 15000.0f, 0.5f},  // the damping corner, limited at the lower rate
        {0.4f, 80.0f, 0.6f, 3000.0f, 0.9f},    // everything, as a hall does
    };
    for (const float rate : {48000.0f, 22050.0f}) {
        for (const Shape& to : cases) {
            const auto configure = [&](fdnrev2_f& model, const Shape& s) {
                model.setrt60(s.seconds);
                model.setdamplofreq(s.lowHz);
                model.setdamplomult(s.lowFactor);
                model.setloopdamp(s.highHz);
                model.setdamphimult(s.highFactor);
            };
            fdnrev2_f oneByOne;
            fdnrev2_f together;
            for (fdnrev2_f* model : {&oneByOne, &together}) {
                model->setSampleRate(rate);
                configure(*model, from);
            }
            configure(oneByOne, to);
            together.setDecayShape(to.seconds, to.lowHz, to.lowFactor, to.highHz, to.highFactor);

            const Stereo in = noise(6000);
            const Stereo a = process(oneByOne, in);
            const Stereo b = process(together, in);
            EXPECT_EQ(a.left, b.left) << rate << " Hz, to " << to.seconds << " s";
            EXPECT_EQ(a.right, b.right) << rate << " Hz, to " << to.seconds << " s";
        }
    }
}
