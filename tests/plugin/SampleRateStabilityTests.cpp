// Hosts run plug-ins anywhere from 8 kHz (voice tools, old sessions) to
// 384 kHz (high-rate mastering). At every rate, with every filter corner at
// the ends of its range and every hall, a burst must die away: the output
// stays finite and its last half second lies at least 20 dB below the first
// half second after the burst.
#include "HallPresets.h"
#include "Parameters.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
struct Extreme
{
    std::string what;
    std::function<void (MorrowglassHallAudioProcessor&)> apply;
};

Extreme setting (const char* id, float value)
{
    return { std::string (id) + "=" + std::to_string (value),
             [=] (MorrowglassHallAudioProcessor& p) { setPlain (p, id, value); } };
}

Extreme hall (int index)
{
    return { std::string (mgl::hallNames[(size_t) index]),
             [=] (MorrowglassHallAudioProcessor& p) { setPlain (p, "verbAlgo", (float) index); } };
}

// One setting at a time at the end of its range, then every hall as it comes.
std::vector<Extreme> extremes()
{
    std::vector<Extreme> cases { { "defaults", [] (MorrowglassHallAudioProcessor&) {} } };

    for (const auto* id : { "dampingHiFreq", "dampingLoFreq", "inHiCut", "inLoCut", "eqHiCut", "eqLoCut",
                            "dampingHiMult", "dampingLoMult" })
    {
        const auto& spec = mgl::parameterTable[(size_t) mgl::parameterIndex (id)];
        cases.push_back (setting (id, spec.start));
        cases.push_back (setting (id, spec.end));
    }

    cases.push_back (setting ("diffusion", 100.0f));
    cases.push_back (setting ("roomSize", 100.0f));

    for (int i = 0; i < (int) mgl::hallNames.size(); ++i)
        cases.push_back (hall (i));

    return cases;
}

double decibels (float level)
{
    return 20.0 * std::log10 (std::max ((double) level, 1.0e-30));
}

class StabilityAtEveryRate : public ::testing::TestWithParam<double>
{
};
} // namespace

// Two seconds, or long enough for the slowest band to fall 30 dB between the
// first and the last half second: a cathedral's 7 s tail would not fall 20 dB
// in two seconds even when all is well.
double renderSeconds (MorrowglassHallAudioProcessor& processor)
{
    const auto slowest = plain (processor, "decay")
                         * std::max ({ 1.0f, plain (processor, "dampingLoMult"), plain (processor, "dampingHiMult") });
    return std::max (2.0, 0.5 + 0.5 * slowest);
}

TEST_P (StabilityAtEveryRate, ABurstDiesAwayWhateverTheCornersAndHall)
{
    const auto rate = GetParam();
    const auto burst = (int) (0.01 * rate);
    const auto halfSecond = (int) (0.5 * rate);

    for (const auto& extreme : extremes())
    {
        SCOPED_TRACE (extreme.what);

        MorrowglassHallAudioProcessor processor;
        extreme.apply (processor);
        processor.prepareToPlay (rate, 512);
        const auto total = (int) (renderSeconds (processor) * rate);
        const auto output = render (processor, noiseBurst (total, burst, 0.5f, 3), 512);

        auto finite = true;
        for (int c = 0; c < 2 && finite; ++c)
            for (int i = 0; i < total && finite; ++i)
                finite = std::isfinite (output.getSample (c, i));
        ASSERT_TRUE (finite);

        const auto early = decibels (rms (output, burst, halfSecond));
        const auto late = decibels (rms (output, total - halfSecond, halfSecond));
        EXPECT_LE (late, early - 20.0) << "first half second " << early << " dB, last " << late << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, StabilityAtEveryRate,
                          ::testing::Values (8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0,
                                             192000.0, 384000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });
