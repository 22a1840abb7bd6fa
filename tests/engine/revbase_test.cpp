/*
 * Tests the shared reverb base through a minimal subclass whose wet signal is its own input, so
 * every output sample shows only the base's gains, delay lines and flushing. PassThroughReverb
 * counts the setFsFactors and mute calls the base makes when the rate or room factor changes.
 * OversampledReverb overrides the total rate and the sample conversion so the tests can check that
 * the base's own conversions reach them through virtual dispatch. Each helper run passes a whole
 * buffer to processreplace in a single call.
 */
#include "hallverb/revbase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace hallverb;

namespace {

// Smallest possible model: its wet signal is its input, mixed by the base.
// It counts the calls the base makes through the virtual table.
class PassThroughReverb : public revbase_f {
public:
    // Counts each recompute the base triggers, then defers to the base so its factor work still
    // happens and the pre-delay is re-applied.
    void setFsFactors() override
    {
        ++fsFactorCalls;
        revbase_f::setFsFactors();
    }

    // The count lets the tests prove that a rate or factor change mutes only after
    // setMuteOnChange(true).
    void mute() override
    {
        ++muteCalls;
        revbase_f::mute();
    }

    // Feeding each input sample as both dry and wet means any difference between input and output
    // comes from the base's gains and delay lines alone.
    void processreplace(const float* inL, const float* inR, float* outL, float* outR, long count) override
    {
        for (long i = 0; i < count; ++i)
            mixOutputs(inL[i], inR[i], inL[i], inR[i], outL[i], outR[i]);
    }

    int fsFactorCalls = 0;
    int muteCalls = 0;
};

// A model that runs at twice the host rate: every base conversion must see it.
class OversampledReverb : public PassThroughReverb {
public:
    // With the total rate doubled, limFs2's ceiling moves from 23520 to 47040, 0.98 of half of
    // 96000 instead of half of 48000.
    float getTotalSampleRate() override { return 2.0f * getSampleRate(); }
    // The factor of 10 makes the override visible: p_ of 0.0001 s at 48000 Hz gets 40 from here
    // instead of 4, then rises to the prime 41.
    long f_(float x, float factor) override { return 10 * PassThroughReverb::f_(x, factor); }
    using revbase_f::f_;
};

struct Stereo {
    std::vector<float> left, right;
};

// The sample count comes from the left vector, so both inputs must have the same length.
Stereo process(revbase_f& reverb, const std::vector<float>& left, const std::vector<float>& right)
{
    Stereo out{std::vector<float>(left.size()), std::vector<float>(right.size())};
    reverb.processreplace(left.data(), right.data(), out.left.data(), out.right.data(), long(left.size()));
    return out;
}

}  // namespace

TEST(ReverbBase, ConstructionDefaults)
{
    PassThroughReverb r;
    const hallverb::revbase_state& base = r.baseState();
    EXPECT_EQ(r.getSampleRate(), 48000.0f);
    EXPECT_EQ(r.getRSFactor(), 1.0f);
    EXPECT_EQ(r.getwetr(), 1.0f);
    EXPECT_EQ(r.getwet(), 0.0f);
    EXPECT_EQ(r.getdryr(), 1.0f);
    EXPECT_EQ(r.getdry(), 0.0f);
    EXPECT_EQ(r.getwidth(), 1.0f);
    // Full width (1.0) puts the whole wet gain on each side's own channel and none on the other.
    EXPECT_EQ(base.wet1, 1.0f);
    EXPECT_EQ(base.wet2, 0.0f);
    EXPECT_TRUE(r.getPrimeMode());
    EXPECT_FALSE(r.getMuteOnChange());
    EXPECT_EQ(r.getReverbType(), 0u);
    EXPECT_EQ(r.getPreDelay(), 0.0f);
    EXPECT_EQ(r.getInitialDelay(), 0);
    EXPECT_EQ(r.getLatency(), 0);
    // No delay line is allocated until a pre-delay or an initial delay is set.
    for (const delay_f* line : {&base.delayDryL, &base.delayDryR, &base.delayWetL, &base.delayWetR})
        EXPECT_FALSE(line->hasBuffer());
}

// ------------------------------------------------------- rates and factors

TEST(ReverbBase, NonPositiveRatesAndFactorsAreIgnored)
{
    PassThroughReverb r;
    r.setMuteOnChange(true);
    // NaN is rejected along with zero and negatives; with mute on change enabled, the zero call
    // counts below show that no rejected value reaches the recompute or the mute.
    for (float bad : {0.0f, -1.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN()}) {
        r.setSampleRate(bad);
        r.setRSFactor(bad);
    }
    EXPECT_EQ(r.getSampleRate(), 48000.0f);
    EXPECT_EQ(r.getRSFactor(), 1.0f);
    EXPECT_EQ(r.fsFactorCalls, 0);
    EXPECT_EQ(r.muteCalls, 0);
}

TEST(ReverbBase, RateAndFactorChangesRecomputeAndMuteOnlyWhenAsked)
{
    PassThroughReverb r;
    r.setSampleRate(44100.0f);
    r.setRSFactor(0.55f);
    // Each accepted change calls setFsFactors once. Muting stays off by default.
    EXPECT_EQ(r.fsFactorCalls, 2);
    EXPECT_EQ(r.muteCalls, 0);
    EXPECT_EQ(r.getTotalSampleRate(), 44100.0f);
    // The total factor rate is the rate times the room factor: 44100 × 0.55.
    EXPECT_EQ(r.getTotalFactorFs(), 44100.0f * 0.55f);

    r.setMuteOnChange(true);
    r.setSampleRate(96000.0f);
    r.setRSFactor(1.0f);
    EXPECT_EQ(r.fsFactorCalls, 4);
    EXPECT_EQ(r.muteCalls, 2);
}

TEST(ReverbBase, FlagsAreStoredAsGiven)
{
    PassThroughReverb r;
    r.setPrimeMode(false);
    r.setReverbType(40);
    EXPECT_FALSE(r.getPrimeMode());
    EXPECT_EQ(r.getReverbType(), 40u);
}

// ------------------------------------------------------- length conversion

TEST(ReverbBase, LengthConversion)
{
    PassThroughReverb r;
    // f_ truncates seconds × factor to whole samples: 0.0001 × 48000 = 4.8 gives 4.
    EXPECT_EQ(r.f_(0.0001f, 48000.0f), 4);
    EXPECT_EQ(r.f_(0.00001f, 48000.0f), 1);  // 0.48 truncates to 0, raised to 1
    EXPECT_EQ(r.f_(0.001f, 48000.0f), 48);
    // Negative lengths are also raised to the one-sample minimum.
    EXPECT_EQ(r.f_(-3.0f, 1.0f), 1);
    // Given a long, the value is already in samples and is only scaled: 617 × 1.40659 ≈ 867.9,
    // truncated to 867.
    EXPECT_EQ(r.f_(617L, 48000.0f / 34125.0f), 867);
    EXPECT_EQ(r.p_(0.132783f, 48000.0f), 6373);
    // In prime mode p_ raises f_'s result to the next prime: 867 = 3 × 17 × 17 and the next prime
    // is 877.
    EXPECT_EQ(r.p_(617L, 48000.0f / 34125.0f), 877);
    // 10 × 1.40659 ≈ 14.07 truncates to 14, and the next prime is 17. At 44100 the scale is
    // 1.29231, giving 12.92 → 12 → 13.
    EXPECT_EQ(r.p_(10, 48000.0f / 34125.0f), 17);
    EXPECT_EQ(r.p_(10, 44100.0f / 34125.0f), 13);
    r.setPrimeMode(false);
    EXPECT_EQ(r.p_(0.132783f, 48000.0f), 6373);  // already prime
    // With prime mode off, p_ returns f_'s truncation unchanged: 0.001 × 48000 = 48.
    EXPECT_EQ(r.p_(0.001, 48000.0f), 48);
}

TEST(ReverbBase, FrequencyLimit)
{
    PassThroughReverb r;
    struct Case {
        float in, out;
    } cases[] = {{30000.0f, 23520.0f}, {-5.0f, 0.0f}, {24000.0f, 23520.0f}, {23520.0f, 23520.0f}, {3600.0f, 3600.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(r.limFs2(c.in), c.out) << c.in;
}

TEST(ReverbBase, ConversionsReachOverridesThroughTheTable)
{
    OversampledReverb r;
    EXPECT_EQ(r.limFs2(30000.0f), 30000.0f);
    EXPECT_EQ(r.limFs2(60000.0f), 47040.0f);
    EXPECT_EQ(r.p_(0.0001f, 48000.0f), 41);  // f_ gives 40, raised to a prime
    EXPECT_EQ(r.f_(4L, 1.0f), 40);
}

// --------------------------------------------------------------- pre-delay

TEST(ReverbBase, PreDelayInMilliseconds)
{
    // Samples come from truncating ms × rate / 1000: 4.2 × 48 = 201.6 → 201, and 4.2 × 44.1 =
    // 185.22 → 185. A positive delay sizes only the wet lines.
    struct Case {
        float rate;
        float ms;
        long samples;
    } cases[] = {{48000.0f, 10.0f, 480}, {44100.0f, 10.0f, 441}, {48000.0f, 4.2f, 201}, {44100.0f, 4.2f, 185}};
    for (const Case& c : cases) {
        PassThroughReverb r;
        const hallverb::revbase_state& base = r.baseState();
        r.setSampleRate(c.rate);
        r.setPreDelay(c.ms);
        EXPECT_EQ(r.getInitialDelay(), c.samples) << c.ms << " ms at " << c.rate;
        EXPECT_EQ(r.getPreDelay(), c.ms);
        EXPECT_EQ(base.delayWetL.size, c.samples);
        EXPECT_EQ(base.delayWetR.size, c.samples);
        EXPECT_FALSE(base.delayDryL.hasBuffer());
    }
}

TEST(ReverbBase, ZeroSampleDelayKeepsTheLinesItHad)
{
    PassThroughReverb r;
    const hallverb::revbase_state& base = r.baseState();
    r.setPreDelay(10.0f);
    // 0.01 ms at 48000 Hz is 0.48 samples, which truncates to 0. The delay reads back as zero, but
    // the 480-sample wet lines from 10 ms stay allocated.
    r.setPreDelay(0.01f);
    EXPECT_EQ(r.getInitialDelay(), 0);
    EXPECT_EQ(base.delayWetL.size, 480);
    EXPECT_EQ(base.delayWetR.size, 480);
}

TEST(ReverbBase, NegativeInitialDelayDelaysTheDrySignal)
{
    PassThroughReverb r;
    const hallverb::revbase_state& base = r.baseState();
    r.setInitialDelay(-96);
    EXPECT_EQ(r.getInitialDelay(), -96);
    // A negative sample count reads back as negative milliseconds (-96 / 48 = -2 ms) and sizes the
    // dry lines instead of the wet ones.
    EXPECT_EQ(r.getPreDelay(), -2.0f);
    EXPECT_EQ(base.delayDryL.size, 96);
    EXPECT_EQ(base.delayDryR.size, 96);
    EXPECT_FALSE(base.delayWetL.hasBuffer());

    r.setInitialDelay(441);
    r.setSampleRate(44100.0f);  // re-applies 10 ms
    EXPECT_EQ(r.getPreDelay(), 441.0f * 1000.0f / 48000.0f);
    // 441 samples at 48000 Hz are stored as 9.1875 ms. Re-applying that at 44100 Hz gives 9.1875 ×
    // 44.1 = 405.17, truncated to 405.
    EXPECT_EQ(r.getInitialDelay(), 405);
}

// At 44100 Hz these lengths would lose one sample each time the pre-delay is
// re-applied if the millisecond value were recomputed from the samples.
TEST(ReverbBase, ReapplyingAPreDelayKeepsItsLength)
{
    struct Case {
        float ms;
        long samples;
    } cases[] = {{4.2f, 185}, {4.5f, 198}, {5.9f, 260}, {9.0f, 396}};
    for (const Case& c : cases) {
        PassThroughReverb r;
        r.setSampleRate(44100.0f);
        r.setPreDelay(c.ms);
        // Three rounds of recompute and rate re-set must leave the samples, the line size and the
        // stored milliseconds as they were first set.
        for (int i = 0; i < 3; ++i) {
            r.setFsFactors();
            r.setSampleRate(44100.0f);
        }
        EXPECT_EQ(r.getInitialDelay(), c.samples) << c.ms;
        EXPECT_EQ(r.baseState().delayWetL.size, c.samples);
        EXPECT_EQ(r.getPreDelay(), c.ms);
    }
}

TEST(ReverbBase, PreDelayAllocationFailureKeepsTheNewValues)
{
    PassThroughReverb r;
    r.setPreDelay(10.0f);
    // An element count above PTRDIFF_MAX / 4 cannot be allocated as floats. The base reports the
    // failure on stderr and rethrows, the new sample count is still stored, and the existing
    // 480-sample wet line is kept.
    const long huge = PTRDIFF_MAX / 4 + 1;
    testing::internal::CaptureStderr();
    EXPECT_THROW(r.setInitialDelay(huge), std::bad_alloc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "delay::setsize(" + std::to_string(huge) + ") bad_alloc\n");
    EXPECT_EQ(r.getInitialDelay(), huge);
    EXPECT_EQ(r.baseState().delayWetL.size, 480);
}

// ------------------------------------------------------------------- gains

TEST(ReverbBase, DecibelAndLinearGainsFollowEachOther)
{
    PassThroughReverb r;
    const hallverb::revbase_state& base = r.baseState();
    r.setwet(-6.0f);
    // 10^(-6/20) ≈ 0.501187. At the default full width, wet1 equals the linear wet gain.
    EXPECT_NEAR(r.getwetr(), 0.501187f, 5e-7f);
    EXPECT_EQ(base.wet1, r.getwetr());
    r.setwetr(0.5f);
    // Setting the linear gain updates the decibel value: 20·log10(0.5) ≈ -6.0206.
    EXPECT_NEAR(r.getwet(), -6.0206f, 5e-5f);
    EXPECT_EQ(base.wet1, 0.5f);

    r.setdry(-6.0f);
    EXPECT_NEAR(r.getdryr(), 0.501187f, 5e-7f);
    r.setdryr(0.8f);
    // 20·log10(0.8) ≈ -1.9382.
    EXPECT_NEAR(r.getdry(), -1.9382f, 5e-5f);
    EXPECT_EQ(base.wet1, 0.5f);  // dry gains leave the wet mix alone
}

TEST(ReverbBase, WidthSplitsTheWetGain)
{
    struct Case {
        float wetr, width, wet1, wet2;
    } cases[] = {{1.0f, 0.5f, 0.75f, 0.25f}, {1.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.2f, 0.3f, 0.2f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        PassThroughReverb r;
        r.setwetr(c.wetr);
        r.setwidth(c.width);
        EXPECT_FLOAT_EQ(r.baseState().wet1, c.wet1) << c.width;
        EXPECT_FLOAT_EQ(r.baseState().wet2, c.wet2) << c.width;
    }
    // Width 0.5 with unit wet gain is exact in float, so bitwise equality holds here where the
    // other cases need a tolerance.
    PassThroughReverb exact;
    exact.setwidth(0.5f);
    EXPECT_EQ(exact.baseState().wet1, 0.75f);
    EXPECT_EQ(exact.baseState().wet2, 0.25f);
}

TEST(ReverbBase, PrintsItsConfiguration)
{
    PassThroughReverb r;
    r.setwidth(0.25f);
    testing::internal::CaptureStderr();
    // printconfig writes the rate and the linear wet, dry and width values to stderr.
    r.printconfig();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** revbase config ***\nFs = 48000.000000[Hz]\nWet 1.000000 Dry 1.000000 Width 0.250000\n");
}

// ------------------------------------------------------------ output mixing

TEST(ReverbBase, MixesDryAndCrossedWetThroughThePreDelays)
{
    PassThroughReverb r;
    r.setdryr(0.5f);
    r.setwidth(0.5f);  // wet1 0.75, wet2 0.25
    r.setInitialDelay(2);
    const Stereo out = process(r, {1, 0, 0, 0}, {0, 2, 0, 0});
    // dry at once; own wet two samples later at 0.75, the other side at 0.25
    EXPECT_EQ(out.left, (std::vector<float>{0.5f, 0.0f, 0.75f, 0.5f}));
    // At sample 3, left gets 0.25 × the right input of 2 = 0.5, and right gets 0.75 × 2 = 1.5. At
    // sample 1, right gets only its dry 0.5 × 2.
    EXPECT_EQ(out.right, (std::vector<float>{0.0f, 1.0f, 0.25f, 1.5f}));

    // The mute clears the pre-delay lines, so wet samples still pending from the last call do not
    // reach this silent buffer.
    r.mute();
    const Stereo silent = process(r, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(silent.left, (std::vector<float>{0, 0, 0}));
}

TEST(ReverbBase, NegativePreDelayHoldsBackTheDryPath)
{
    PassThroughReverb r;
    r.setInitialDelay(-1);
    const Stereo out = process(r, {1, 0, 0}, {0, 0, 0});
    EXPECT_EQ(out.left, (std::vector<float>{1, 1, 0}));  // wet now, dry a sample later
}

TEST(ReverbBase, MixedOutputsAreFlushed)
{
    PassThroughReverb r;
    const float huge = std::numeric_limits<float>::max();  // dry + wet overflows
    const float tiny = std::numeric_limits<float>::denorm_min();
    const Stereo out = process(r, {huge, tiny}, {1, 0});
    // Left overflows to infinity (max + max), and tiny + tiny is subnormal; the mix flushes both
    // to zero. Right is dry 1 plus wet 1.
    EXPECT_EQ(out.left, (std::vector<float>{0, 0}));
    EXPECT_EQ(out.right, (std::vector<float>{2, 0}));
}
