// The feedback network shared by both late reverb models: sizes, decay gains
// and diffusion of the plain network, and the signal behaviour every late
// model must show (silence after a mute, no DC, no tail without a decay time).
#include "hallverb/fdnrev.h"
#include "hallverb/fdnrev2.h"

#include "late_reverb_signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hallverb;
using namespace latetest;

namespace {

constexpr float kRate = 48000.0f;

struct NetworkSizes {
    float rate;
    long lines[8];
    long loopAllpasses[8];
    long range;
};

const NetworkSizes kNetworkSizes[] = {
    {44100.0f, {5857, 8209, 4243, 10133, 6701, 7193, 4919, 8861}, {907, 1087, 1399, 1213, 1013, 1291, 593, 853}, 44},
    {48000.0f, {6373, 8929, 4621, 11027, 7297, 7829, 5381, 9643}, {977, 1181, 1523, 1319, 1103, 1409, 647, 919}, 48},
};

}  // namespace

// ------------------------------------------------------------- configuration

TEST(FdnNetwork, SizesFollowTheSampleRateAndKeepTheDecayTime)
{
    for (const NetworkSizes& expected : kNetworkSizes) {
        SCOPED_TRACE(expected.rate);
        fdnrev_f network;
        network.setSampleRate(expected.rate);
        const hallverb::fdnrev_state& lines = network.networkState();
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(lines.line[k].modDepth, expected.range);
            EXPECT_EQ(lines.loopAp[k].modDepth, expected.range);
            EXPECT_EQ(lines.line[k].size - lines.line[k].modDepth, expected.lines[k]) << "line " << k;
            EXPECT_EQ(lines.loopAp[k].size - lines.loopAp[k].modDepth, expected.loopAllpasses[k]) << "ap " << k;
        }
        EXPECT_EQ(network.networkState().rt60, 2.0f);
    }
}

TEST(FdnNetwork, LineGainsLoseSixtyDecibelsInTheDecayTime)
{
    const float expected[8] = {0.206903f, 0.169636f, 0.225660f, 0.144425f, 0.191847f, 0.180621f, 0.227552f, 0.164207f};
    fdnrev_f network;
    network.setrt60(2.0f);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(network.networkState().line[k].gain, expected[k], 5e-7) << "line " << k;
}

TEST(FdnNetwork, NoDecayTimeSilencesTheRecirculation)
{
    for (float seconds : {0.0f, -1.0f}) {
        SCOPED_TRACE(seconds);
        fdnrev_f network;
        network.setrt60(seconds);
        for (const delaym_f& delay : network.networkState().line)
            EXPECT_EQ(delay.gain, 0.0f);
    }
}

TEST(FdnNetwork, DiffusionAlternatesSignAlongTheLoopAllpasses)
{
    fdnrev_f network;
    const hallverb::fdnrev_state& lines = network.networkState();
    network.setdiffusion(0.4f);
    for (int k = 0; k < 8; ++k) {
        const float expected = k % 2 == 0 ? 0.4f : -0.4f;
        EXPECT_EQ(lines.loopAp[k].feedback, expected);
        EXPECT_EQ(lines.loopAp[k].decay, expected);
    }
    // A rate change re-applies the stored amount with the same signs.
    network.setSampleRate(44100.0f);
    EXPECT_EQ(lines.loopAp[3].decay, -0.4f);
}

// ------------------------------------------------- behaviour of both models

template <class Model>
class LateReverbBehaviour : public ::testing::Test {
protected:
    // Wet signal only, so every sample of the output is the reverb's.
    LateReverbBehaviour() { model.setdryr(0.0f); }

    Model model;
};

using LateModels = ::testing::Types<fdnrev_f, fdnrev2_f>;
TYPED_TEST_SUITE(LateReverbBehaviour, LateModels);

TYPED_TEST(LateReverbBehaviour, MuteLeavesExactSilenceForSilentInput)
{
    this->model.setdryr(1.0f);
    this->model.setPreDelay(10.0f);
    process(this->model, noise(20000));
    this->model.mute();
    const Stereo out = process(this->model, silence(48000));
    EXPECT_EQ(energy(out, 0, 48000), 0.0);
}

TYPED_TEST(LateReverbBehaviour, ConstantInputLeavesNoDcAtTheWetOutput)
{
    const long length = static_cast<long>(8 * kRate);
    Stereo dc = silence(length);
    std::fill(dc.left.begin(), dc.left.end(), 1.0f);
    std::fill(dc.right.begin(), dc.right.end(), 0.5f);
    const Stereo out = process(this->model, dc);

    // Mean of the last two seconds: the reverb of the onset has died away by
    // then, so anything left would be DC leaking through the network.
    const long from = length - static_cast<long>(2 * kRate);
    double meanL = 0.0, meanR = 0.0;
    for (long i = from; i < length; ++i) {
        meanL += out.left[i];
        meanR += out.right[i];
    }
    EXPECT_LT(std::abs(meanL / (length - from)), 1e-6);
    EXPECT_LT(std::abs(meanR / (length - from)), 1e-6);
}

TYPED_TEST(LateReverbBehaviour, WithoutDecayTimeAnImpulseMakesOneDiffusedPassAndNoTail)
{
    const long length = static_cast<long>(2 * kRate);
    const long tailStart = static_cast<long>(1.5 * kRate);

    this->model.setrt60(2.0f);
    const Stereo ringing = process(this->model, leftImpulse(length));

    this->model.mute();
    this->model.setrt60(0.0f);
    const Stereo dry = process(this->model, leftImpulse(length));

    const double passEnergy = energy(dry, 0, length);
    EXPECT_GT(passEnergy, 1e-3);  // the pass through the network still sounds
    EXPECT_LT(energy(dry, tailStart, length), 1e-12 * passEnergy);
    EXPECT_GT(energy(ringing, tailStart, length), 1e-7 * energy(ringing, 0, length));
}

TYPED_TEST(LateReverbBehaviour, ZeroOrNegativeDecayTimeKeepsEverythingFinite)
{
    for (float seconds : {0.0f, -1.0f, -20.0f}) {
        SCOPED_TRACE(seconds);
        this->model.setrt60(seconds);
        this->model.setSampleRate(44100.0f);  // redesigns from the stored decay time
        const Stereo out = process(this->model, noise(10000));
        EXPECT_TRUE(allFinite(out));
        EXPECT_GT(energy(out, 0, 10000), 0.0);
    }
}
