// The audio-path stages on SSE2 lanes against their scalar loops and the
// framework classes they replace: the same input, settings and automation
// through both, compared bit for bit. Block sizes 1, 17 and 4096 split the
// runs at odd places; glides, channel counts without a partner, signals small
// enough for the oversampler's snapping and every hall are included. Through
// the processor the lanes include the single pass over the output cut
// filters, ducker and air shelf (blocks without glides), the scalar stages
// the passes one by one.
#include "AirEQ.h"
#include "AnalogWarmth.h"
#include "CutEQ.h"
#include "FocusDucker.h"
#include "Parameters.h"
#include "ProcessorTestSupport.h"
#include "SectionLanes.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
using stagetest::noise;
using stagetest::sameBits;

/** The stages (and the engine) run their scalar loops while one of these
    lives: the kernel path chooses every loop of the plug-in. */
struct ScalarStages
{
    // Selecting a kernel path changes global state, so every stage and the engine that runs while
    // this guard lives takes its scalar loops. The destructor puts back the best available path,
    // so tests that follow run on lanes again.
    ScalarStages() { hallverb::selectKernelPath (hallverb::KernelPath::scalar); }
    ~ScalarStages() { hallverb::selectKernelPath (hallverb::bestKernelPath()); }
};

// Runs the callable with the scalar path in force and returns its result. The guard is destroyed
// only after the return value is built, so the whole render, preparation included, sees the scalar
// path.
template <typename Render>
auto renderWithScalarStages (Render&& render)
{
    const ScalarStages scalar;
    return render();
}

// The comparison is byte for byte, so states match only if every bit matches. A +0 against a -0
// counts as a difference.
bool sameStates (const BiquadState* a, const BiquadState* b, int count)
{
    return std::memcmp (a, b, sizeof (BiquadState) * (size_t) count) == 0;
}

// Hands the framework's computed coefficient array to fromRaw. Both paths therefore filter with
// exactly the numbers the framework produced, not with a recomputation.
BiquadCoefficients coefficientsOf (const juce::dsp::IIR::Coefficients<float>& c)
{
    return BiquadCoefficients::fromRaw (c.coefficients.begin());
}

// Each state gets two draws from [-0.3, 0.3) of a seeded generator. The lane copy and the scalar
// copy start from the same nonzero filter memory, so a path that ignored or reset the incoming
// state would be caught.
std::vector<BiquadState> randomStates (int count, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    std::vector<BiquadState> states ((size_t) count);
    for (auto& s : states)
        s = { dist (rng), dist (rng) };
    return states;
}

// Block sizes played in turn until the signal is used up.
const std::vector<int> oddBlocks { 1, 17, 4096, 17, 1, 300 };

// Cycles through the sizes with a modulo and shortens the last block to what remains. For example,
// 24000 samples with oddBlocks give four full cycles of 4432 samples plus 1, 17, 4096, 17 and 1
// (totalling 22160), then 300 and 1, 17, and a last block cut from 4096 to 1822.
template <typename Process>
void playInBlocks (juce::AudioBuffer<float>& signal, const std::vector<int>& sizes, Process&& process)
{
    size_t next = 0;
    for (int start = 0; start < signal.getNumSamples(); ++next)
    {
        // Clamps the block to the samples left, so the loop ends exactly at the signal's end and
        // never reads past it.
        const auto n = std::min (sizes[next % sizes.size()], signal.getNumSamples() - start);
        // The block points into the signal's own channels, so processing writes in place. The
        // absolute start is passed so callers can schedule automation by sample position.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        process (block, start);
        start += n;
    }
}
} // namespace

//==============================================================================
TEST (StageLanes, SectionBankEqualsTheScalarSectionsInEveryRun)
{
    // Stops this test outright when no lane build exists, instead of comparing the scalar code
    // against itself.
    ASSERT_TRUE (stagelanes::built) << "no lanes to compare";

    const auto lowCut = coefficientsOf (*juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, 120.0f));
    const auto highCut = coefficientsOf (*juce::dsp::IIR::Coefficients<float>::makeLowPass (48000.0, 9000.0f));

    struct Run { int channels, start, end; };
    // The runs cover one sample, two samples, a run that starts at an offset, the full length, a
    // lone channel, three channels (a pair plus a lone channel) and four channels. The last run,
    // [7, 7), is empty and must leave both the signal and the states untouched.
    const Run runs[] = { { 2, 0, 1 }, { 2, 0, 2 }, { 2, 5, 22 }, { 2, 0, 4096 }, { 1, 0, 17 }, { 3, 3, 300 }, { 4, 0, 64 }, { 2, 7, 7 } };

    for (const auto& run : runs)
    {
        for (const bool inSeries : { false, true })
        {
            // The buffer has three samples beyond the run's end, so any write past the end shows
            // up in the comparison. The seed follows the run's end, so different runs see
            // different noise.
            auto laneSignal = noise (run.channels, run.end + 3, (unsigned) run.end);
            auto scalarSignal = laneSignal;
            // The first half of the states belongs to the first section and the second half to the
            // second. A single-section run must leave the second half exactly as drawn, and it is
            // compared all the same.
            auto laneStates = randomStates (2 * run.channels, (unsigned) run.start);
            auto scalarStates = laneStates;
            auto* first = laneStates.data();
            auto* second = laneStates.data() + run.channels;

            if (inSeries)
            {
                // The lane routine and the scalar routine receive the same pair of coefficient
                // sets in the same order, low cut first and then high cut. Each has its own copy
                // of the states.
                sectionlanes::runSectionsInSeries (lowCut, first, highCut, second, laneSignal.getArrayOfWritePointers(),
                                                   run.channels, run.start, run.end);
                sectionlanes::processSectionsInSeries (lowCut, scalarStates.data(), highCut, scalarStates.data() + run.channels,
                                                       scalarSignal.getArrayOfWritePointers(), run.channels, run.start, run.end);
            }
            else
            {
                sectionlanes::runSections (highCut, first, laneSignal.getArrayOfWritePointers(), run.channels, run.start, run.end);
                processSections (highCut, scalarStates.data(), scalarSignal.getArrayOfWritePointers(), run.channels, run.start, run.end);
            }

            const auto what = ::testing::Message() << run.channels << " channels, [" << run.start << ", " << run.end << ")"
                                                   << (inSeries ? " in series" : "");
            EXPECT_TRUE (sameBits (laneSignal, scalarSignal)) << what;
            // Beyond the output, the filter memory left behind must match bit for bit. Otherwise
            // the next block would start from different states and the paths would drift apart.
            EXPECT_TRUE (sameStates (laneStates.data(), scalarStates.data(), 2 * run.channels)) << what;
        }
    }
}

TEST (StageLanes, CutFiltersInSeriesEqualTwoScalarPassesThroughGlides)
{
    for (const int channels : { 1, 2, 3 })
    {
        // The render builds fresh filters each time, so the lane and scalar renders start from the
        // same prepared state. With fused set, both filters run in one processBlockThen pass;
        // otherwise they run in two separate passes.
        auto render = [channels] (bool fused)
        {
            CutEQ<float, true> low;
            CutEQ<float, false> high;
            low.prepare (48000.0, channels, 512);
            high.prepare (48000.0, channels, 512);
            low.setTargetCutoff (300.0f);
            high.setTargetCutoff (2000.0f);

            auto signal = noise (channels, 24000, 7);
            playInBlocks (signal, oddBlocks, [&] (juce::AudioBuffer<float>& block, int start)
            {
                // New targets now and then: glides that start, end and overlap
                // inside blocks of every size.
                if (start % 3000 < block.getNumSamples())
                    low.setTargetCutoff (20.0f + (float) ((start * 7) % 900));
                // A block of n samples sets a new high-cut target when its start lies less than n
                // samples past a multiple of 4700. At start 0 the target is 20000 Hz, and (start *
                // 3) % 15000 lowers it by up to 14999 Hz, so targets stay between 5001 and 20000
                // Hz.
                if (start % 4700 < block.getNumSamples())
                    high.setTargetCutoff (20000.0f - (float) ((start * 3) % 15000));

                // Only the lane render takes the fused pass. The scalar render runs the two
                // filters one after the other, so this comparison checks the fused lanes against
                // plain sequential scalar processing.
                if (fused)
                    low.processBlockThen (high, block);
                else
                {
                    low.processBlock (block);
                    high.processBlock (block);
                }
            });
            return signal;
        };

        const auto lanes = render (true);
        // The first render runs on whichever path is selected by default. The second runs scalar
        // and unfused, and its filters are built inside the guard.
        const auto scalar = renderWithScalarStages ([&] { return render (false); });
        EXPECT_TRUE (sameBits (lanes, scalar)) << channels << " channels";
    }
}

TEST (StageLanes, AirShelfEqualsItsScalarLoopThroughGlides)
{
    auto render = []
    {
        AirEQ<float> air;
        air.prepare (44100.0, 2);
        auto signal = noise (2, 20000, 11);
        playInBlocks (signal, oddBlocks, [&] (juce::AudioBuffer<float>& block, int start)
        {
            // The gain steps every 2500 samples through 0, 3, 6, 9 and 12 dB, then wraps. For
            // example, start 7500 gives (3 % 5) * 3 = 9 dB. It is set on every block, so the same
            // value is also repeated while a glide is running.
            air.setGainDb ((float) ((start / 2500) % 5) * 3.0f);
            air.processBlock (block);
        });
        return signal;
    };

    const auto lanes = render();
    // The same lambda renders twice, first on the default path and then on the scalar path, with
    // identical noise and automation.
    EXPECT_TRUE (sameBits (lanes, renderWithScalarStages (render)));
}

TEST (StageLanes, FocusDuckerEqualsItsScalarLoopAboveAndBelowTheThreshold)
{
    // A loud gated key with the threshold moving through it, so that the gain
    // computer runs, stops and the release glides between.
    auto render = []
    {
        FocusDucker ducker;
        ducker.prepare (48000.0, 2);
        // The key is loud noise at level 0.9. In every odd stretch of 2000 samples (2000 to 3999,
        // 6000 to 7999, and so on) it is scaled by 0.01, giving alternating loud and quiet
        // sections.
        auto key = noise (2, 30000, 5, 0.9f);
        for (int i = 0; i < key.getNumSamples(); ++i)
            if ((i / 2000) % 2 == 1)
                for (int c = 0; c < 2; ++c)
                    key.setSample (c, i, key.getSample (c, i) * 0.01f);

        auto wet = noise (2, 30000, 6);
        playInBlocks (wet, oddBlocks, [&] (juce::AudioBuffer<float>& block, int start)
        {
            // The key block points into the key at the same offset and length as the wet block, so
            // the two stay sample aligned across every block size.
            const juce::AudioBuffer<float> keyBlock (key.getArrayOfWritePointers(), 2, start, block.getNumSamples());
            // The first argument steps through 0, 25, 50, 75 and 100 every 1500 samples. The
            // second argument is 5 plus the start modulo 700, so it lies between 5 and 704 and
            // changes almost every block.
            ducker.setParameters ((float) ((start / 1500) % 5) * 25.0f, 5.0f + (float) (start % 700));
            ducker.processBlock (block, keyBlock);
        });
        return wet;
    };

    const auto lanes = render();
    EXPECT_TRUE (sameBits (lanes, renderWithScalarStages (render)));
}

//==============================================================================
namespace
{
/** The warmth as the framework would give it: juce::dsp::Oversampling with
    the same settings, the curve on every up-sampled value with the drive
    stepped once per up-sampled frame, pieces of the prepared block size. */
struct FrameworkWarmth
{
    // The oversampler uses factor order 1 (two times) with half-band polyphase IIR filters, in
    // maximum quality and without integer latency.
    FrameworkWarmth (double rate, int channels, int blockSize, float percent)
        : oversampling ((size_t) channels, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false),
          maxBlock (blockSize)
    {
        // Sizes the oversampler for the prepared block size. process never hands it more than
        // this, which is why longer buffers are split into pieces.
        oversampling.initProcessing ((size_t) blockSize);
        // The ramp lasts 2 ms at the up-sampled rate, floored. At 48000 Hz that is 0.002 * 96000 =
        // 192 steps.
        drive.reset ((int) std::floor (0.002 * rate * 2.0));
        drive.setCurrentAndTargetValue (0.0f);
        drive.setTargetValue (1.0f);
        // No getNextValue has moved the current value yet, so the ramp runs from 0 to the final
        // gain over the full length. For 50 percent the target is 6 dB, a gain of about 1.995.
        drive.setTargetValue (juce::Decibels::decibelsToGain (12.0f * percent / 100.0f));
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        for (size_t start = 0; start < block.getNumSamples(); start += (size_t) maxBlock)
        {
            // A 200-sample block prepared for 64 becomes pieces of 64, 64, 64 and 8. Each piece
            // goes up, through the curve and back down on its own.
            auto piece = block.getSubBlock (start, std::min ((size_t) maxBlock, block.getNumSamples() - start));
            auto up = oversampling.processSamplesUp (piece);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
            {
                // One drive value per up-sampled frame, shared by every channel. Channels
                // therefore see the same ramp position at the same instant.
                const auto d = drive.getNextValue();
                for (size_t c = 0; c < up.getNumChannels(); ++c)
                {
                    const auto y = d * up.getSample ((int) c, (int) i);
                    // The curve is tanh(0.85y + 0.15y|y|). For example, y = 1 gives tanh(1.0),
                    // about 0.762, and y = -1 gives about -0.762, so the curve is odd symmetric.
                    up.setSample ((int) c, (int) i, std::tanh (0.85f * y + 0.15f * y * std::abs (y)));
                }
            }

            // Down-sampling writes into the piece, which points into the caller's buffer, so the
            // result replaces the input in place.
            oversampling.processSamplesDown (piece);
        }
    }

    juce::dsp::Oversampling<float> oversampling;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> drive;
    int maxBlock;
};
} // namespace

TEST (StageLanes, WarmthEqualsTheFrameworkOversamplerWithTheSameCurve)
{
    struct Case { double rate; int channels; int preparedBlock; std::vector<int> blocks; float percent; float level; };
    const Case cases[] = {
        { 48000.0, 2, 512, { 512 }, 50.0f, 0.5f },
        { 48000.0, 2, 4096, { 1, 17, 4096, 17 }, 100.0f, 2.0f },
        { 44100.0, 2, 64, { 17, 64, 200, 1 }, 80.0f, 0.9f },          // blocks past the prepared size: pieces
        { 96000.0, 1, 256, { 256, 17 }, 30.0f, 0.7f },                // a lone channel
        { 48000.0, 3, 128, { 128, 1, 17 }, 60.0f, 0.7f },             // a pair and a lone channel
        { 48000.0, 2, 512, { 512, 17 }, 40.0f, 2.0e-8f },             // states around the snapping level
    };

    for (const auto& c : cases)
    {
        AnalogWarmth<float> warmth;
        // Both sides are prepared with the same rate, channel count, block size and drive percent,
        // so both glide the drive from nothing to the same gain.
        warmth.prepare (c.rate, c.channels, c.preparedBlock);
        warmth.setDrive (c.percent);
        FrameworkWarmth reference (c.rate, c.channels, c.preparedBlock, c.percent);

        auto lanes = noise (c.channels, 9000, 3, c.level);
        // Both sides process a copy of the same noise in the same block pattern.
        auto expected = lanes;
        playInBlocks (lanes, c.blocks, [&] (juce::AudioBuffer<float>& block, int) { warmth.processBlock (block); });
        playInBlocks (expected, c.blocks, [&] (juce::AudioBuffer<float>& block, int) { reference.process (block); });

        EXPECT_TRUE (sameBits (lanes, expected)) << c.rate << " Hz, " << c.channels << " channels, level " << c.level
                                                 << ", prepared " << c.preparedBlock;
    }
}

TEST (StageLanes, WarmthEqualsItsScalarPathAcrossAnOverflowAndDriveAutomation)
{
    auto render = []
    {
        AnalogWarmth<float> warmth;
        warmth.prepare (48000.0, 2, 256);
        auto signal = noise (2, 12000, 9, 0.8f);
        signal.setSample (0, 3000, 1.0e38f); // overflows the curve's square: the filters restart
        signal.setSample (1, 3001, -1.0e38f);
        playInBlocks (signal, { 17, 256, 1, 100 }, [&] (juce::AudioBuffer<float>& block, int start)
        {
            // The drive steps every 1000 samples through 0, 20, 40, 60, 80 and 100 percent. For
            // example, start 3000 gives 60 percent.
            warmth.setDrive ((float) ((start / 1000) % 6) * 20.0f);
            warmth.processBlock (block);
        });
        return signal;
    };

    // Every lane path: SSE2 runs the curve four lanes at a time, AVX2 and
    // AVX-512 eight (two frames, a lone last frame beside silence).
    const auto scalar = renderWithScalarStages (render);
    // Each lane path the machine supports renders once against the scalar result. Paths the
    // processor lacks are skipped, so the test runs on any hardware. The best path is reselected
    // after each render so that later tests are unaffected.
    for (auto path : hallverb::kLanePaths)
    {
        if (! hallverb::kernelPathAvailable (path))
            continue;
        hallverb::selectKernelPath (path);
        const auto lanes = render();
        hallverb::selectKernelPath (hallverb::bestKernelPath());
        EXPECT_TRUE (sameBits (lanes, scalar)) << hallverb::kernelPathName (path);
    }
}

//==============================================================================
namespace
{
using namespace testsupport;

// Builds a fresh processor per call. The set-up callback runs before prepareToPlay, so its values
// are in place when the stages are prepared. The automation callback is given the processor and
// each block's start sample.
juce::AudioBuffer<float> renderProcessor (const std::function<void (MorrowglassHallAudioProcessor&)>& setUp,
                                          const std::function<void (MorrowglassHallAudioProcessor&, int)>& automate,
                                          int blockSize, double seconds)
{
    MorrowglassHallAudioProcessor processor;
    setUp (processor);
    processor.prepareToPlay (48000.0, blockSize);

    const auto input = noiseBurst ((int) (seconds * 48000.0), (int) (seconds * 24000.0), 0.5f, 17);
    return render (processor, input, blockSize, [&] (int start) { automate (processor, start); });
}

void expectLanesEqualScalar (const std::function<void (MorrowglassHallAudioProcessor&)>& setUp,
                             const std::function<void (MorrowglassHallAudioProcessor&, int)>& automate,
                             int blockSize, double seconds, const juce::String& what)
{
    const auto lanes = renderProcessor (setUp, automate, blockSize, seconds);
    const auto scalar = renderWithScalarStages ([&] { return renderProcessor (setUp, automate, blockSize, seconds); });
    // The scalar output must carry signal, with an RMS above 1e-3. Two silent renders would
    // otherwise match trivially.
    EXPECT_GT (rms (scalar, 0, scalar.getNumSamples()), 1.0e-3f) << what;
    EXPECT_TRUE (sameBits (lanes, scalar)) << what;
}
} // namespace

TEST (StageLanes, ProcessorGivesTheSameBitsWithScalarStagesUnderAutomation)
{
    // Every control of the stages moves: cutoffs glide, focus ducks, the
    // shelf and the drive glide, the mix and both gains change per block.
    const auto automate = [] (MorrowglassHallAudioProcessor& p, int start)
    {
        // The controls change every 2400 samples. For example, step 3 gives inLoCut 320 Hz,
        // inHiCut 14000 Hz, eqLoCut 20 Hz, eqHiCut 9000 Hz and inputGain -6 dB.
        const auto step = start / 2400;
        setPlain (p, "inLoCut", 20.0f + (float) (step % 5) * 100.0f);
        setPlain (p, "inHiCut", 20000.0f - (float) (step % 7) * 2000.0f);
        setPlain (p, "eqLoCut", 20.0f + (float) (step % 3) * 250.0f);
        setPlain (p, "eqHiCut", 18000.0f - (float) (step % 4) * 3000.0f);
        setPlain (p, "focusStrength", (float) (step % 3) * 50.0f);
        setPlain (p, "focusRecovery", 10.0f + (float) (step % 4) * 300.0f);
        setPlain (p, "colorAir", (float) (step % 5) * 25.0f);
        setPlain (p, "colorWarmth", (float) (step % 4) * 33.0f);
        setPlain (p, "mix", 100.0f - (float) (step % 3) * 30.0f);
        setPlain (p, "inputGain", (float) (step % 3) * 6.0f - 6.0f);
        setPlain (p, "outputGain", (float) (step % 5) * 3.0f - 6.0f);
    };
    const auto defaults = [] (MorrowglassHallAudioProcessor&) {};

    // At 0.3 s the render is 14400 samples, so single-sample blocks still pass through six
    // automation steps.
    expectLanesEqualScalar (defaults, automate, 1, 0.3, "block 1");
    expectLanesEqualScalar (defaults, automate, 17, 1.5, "block 17");
    expectLanesEqualScalar (defaults, automate, 4096, 3.0, "block 4096");
}

TEST (StageLanes, ProcessorGivesTheSameBitsWithScalarStagesInEveryHall)
{
    // Loops over every hall index that hallNames holds, each set through verbAlgo before
    // preparation.
    for (int hall = 0; hall < (int) mgl::hallNames.size(); ++hall)
    {
        const auto setUp = [hall] (MorrowglassHallAudioProcessor& p)
        {
            setPlain (p, "verbAlgo", (float) hall);
            setPlain (p, "colorWarmth", 40.0f);
            setPlain (p, "colorAir", 60.0f);
            setPlain (p, "focusStrength", 40.0f);
        };
        const auto roomChange = [] (MorrowglassHallAudioProcessor& p, int start)
        {
            // Once the block start reaches 12000 samples, roomSize is set to 15. The check against
            // the current value means it is set only on the first such block.
            if (start >= 12000 && plain (p, "roomSize") != 15.0f)
                setPlain (p, "roomSize", 15.0f);
        };

        expectLanesEqualScalar (setUp, roomChange, 17, 0.5, "hall " + juce::String (hall) + ", block 17");
    }
}
