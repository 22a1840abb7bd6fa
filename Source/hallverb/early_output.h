// The early reflections' lane body, second stage: the wet pre-delays, the
// cross delays, the left and right output chains' filters as two quads of
// sections in series (lane_banks.h) and the dry part.
#pragma once

#include "hallverb/lane_blocks.h"
#include "hallverb/lane_banks.h"
#include "hallverb/earlyref.h"

#include <algorithm>
#include <utility>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

// What step p of a series run over n samples does (SeriesRun): whether it
// steps at all (0 <= p < n + kSeriesLag), whether the first sections take a
// sample (p < n) and the second ones (p >= kSeriesLag), and whether the
// run's bookkeeping is due before it (SeriesRun::beforeStep). SeriesStepAt
// answers at run time, for the steps at a run's edges; a loop over a long
// run asks the other forms, whose answers are constants, so that its edge
// steps carry no tests.
struct SeriesStepAt {
    long p;
    long n;
    [[gnu::always_inline]] bool steps() const { return p >= 0 && p < n + kSeriesLag; }
    [[gnu::always_inline]] bool firstTakes() const { return p < n; }
    [[gnu::always_inline]] bool secondTakes() const { return p >= kSeriesLag; }
    [[gnu::always_inline]] bool restoresSecond() const { return p == kSeriesLag; }
    [[gnu::always_inline]] bool endsFirst() const { return p == n; }
};

// A step between a run's edges: every lane busy, no bookkeeping due.
struct SeriesStepBusy {
    static constexpr bool steps() { return true; }
    static constexpr bool firstTakes() { return true; }
    static constexpr bool secondTakes() { return true; }
    static constexpr bool restoresSecond() { return false; }
    static constexpr bool endsFirst() { return false; }
};

// Step p = P of a run over n > 2 kSeriesLag samples (P <= 2 kSeriesLag).
template <long P>
struct SeriesStepFromStart {
    static constexpr bool steps() { return P >= 0; }
    static constexpr bool firstTakes() { return true; }
    static constexpr bool secondTakes() { return P >= kSeriesLag; }
    static constexpr bool restoresSecond() { return P == kSeriesLag; }
    static constexpr bool endsFirst() { return false; }
};

// Step p = n + Q of a run over n > 2 kSeriesLag samples (Q >= -kSeriesLag).
template <long Q>
struct SeriesStepFromEnd {
    static constexpr bool steps() { return Q < kSeriesLag; }
    static constexpr bool firstTakes() { return Q < 0; }
    static constexpr bool secondTakes() { return true; }
    static constexpr bool restoresSecond() { return false; }
    static constexpr bool endsFirst() { return Q == 0; }
};

// Lanes 0 and 1 of `lower`, then the pair at p: stackPairs(lower,
// loadPair(p)) in one load into the upper lanes. (Loaded apart, a pair this
// chunk has just stored is taken from the register it was stored from with a
// register form of vmovq, which valgrind, which the instruction counts run
// under, cannot decode.)
[[gnu::always_inline]] inline __m128 withUpperPair(__m128 lower, const float* p)
{
    return _mm_loadh_pi(lower, reinterpret_cast<const __m64*>(p));
}

// The filters of both output chains over one chunk, in one loop of two
// quads run as sections in series (lane_banks.h). At step i the allpass quad
// runs the cross allpasses on sample i and the output allpasses on sample
// i - kSeriesLag; the band quad runs the high-passes on the sample the output
// allpasses just gave and the low-passes kSeriesLag samples behind those.
// Between the cross and the output allpasses each lane forms wet1 x own
// reflections + wet2 x the crossed signal, as the scalar loop does. io holds
// the crossed signal on entry and the chains' output on return; on the way
// it carries each sample's mix to the output allpasses and its high-passed
// value to the low-passes. own holds the reflections.
class OutputFilters {
public:
    OutputFilters(EarlyLaneState& m, const float (*own)[2], float (*io)[2], long n)
        : own(own), io(io), n(n), direct(_mm_set1_ps(m.wet1)), crossed(_mm_set1_ps(m.wet2)),
          allpasses(m.crossApL, m.crossApR, m.outApL, m.outApR),
          bands(m.highpassL, m.highpassR, m.lowpassL, m.lowpassR), allpassRun(allpasses, n), bandRun(bands, n)
    {
    }

    void run()
    {
        // Step i runs the allpass quad's run at step i and the band quad's
        // at step i - kSeriesLag. In a chunk longer than 2 kSeriesLag the
        // steps before 2 kSeriesLag + 1 and from n on are the edges, each
        // known when compiled; the steps between have every lane busy and
        // neither run's bookkeeping due. A shorter chunk tests every step.
        constexpr long kLag = kSeriesLag;
        if (n > 2 * kLag) {
            startSteps(std::make_integer_sequence<long, 2 * kLag + 1>{});
            busySteps(2 * kLag + 1);
            endSteps(std::make_integer_sequence<long, 2 * kLag>{});
            return;
        }
        for (long i = 0; i < n + 2 * kLag; ++i)
            step(i, SeriesStepAt{i, n}, SeriesStepAt{i - kLag, n});
    }

private:
    // Out of line: inlined beside the edge steps, GCC carries the samples
    // read back kSeriesLag steps later in registers from step to step, which
    // costs more moves than the loads it saves.
    [[gnu::noinline]] void busySteps(long from)
    {
        for (long i = from; i < n; ++i)
            step(i, SeriesStepBusy{}, SeriesStepBusy{});
    }

    template <long... J>
    [[gnu::always_inline]] void startSteps(std::integer_sequence<long, J...>)
    {
        (step(J, SeriesStepFromStart<J>{}, SeriesStepFromStart<J - kSeriesLag>{}), ...);
    }

    template <long... J>
    [[gnu::always_inline]] void endSteps(std::integer_sequence<long, J...>)
    {
        (step(n + J, SeriesStepFromEnd<J>{}, SeriesStepFromEnd<J - kSeriesLag>{}), ...);
    }

    // Step i: `cross` says what the allpass quad's run does at its step i,
    // `band` what the band quad's does at its step i - kSeriesLag.
    template <class AllpassStep, class BandStep>
    [[gnu::always_inline]] void step(long i, AllpassStep cross, BandStep band)
    {
        constexpr long kLag = kSeriesLag;
        const __m128 none = _mm_setzero_ps();
        __m128 toBands = none;
        if (cross.steps()) {
            if (cross.restoresSecond() || cross.endsFirst())
                allpassRun.beforeStep(i);
            const __m128 crossedIn = cross.firstTakes() ? loadPair(io[i]) : none;
            const __m128 y = allpasses.process(cross.secondTakes() ? withUpperPair(crossedIn, io[i - kLag])
                                                                   : stackPairs(crossedIn, none));
            if (cross.firstTakes())
                storePair(io[i], wetMix(loadPair(own[i]), direct, y, crossed));
            toBands = upperPair(y);
        }
        const long k = i - kLag;
        if (band.steps()) {
            if (band.restoresSecond() || band.endsFirst())
                bandRun.beforeStep(k);
            const __m128 z = bands.process(band.secondTakes() ? withUpperPair(toBands, io[k - kLag])
                                                              : stackPairs(toBands, none));
            if (band.firstTakes())
                storePair(io[k], z);
            if (band.secondTakes())
                storePair(io[k - kLag], upperPair(z));
        }
    }

    const float (*own)[2];
    float (*io)[2];
    const long n;
    const __m128 direct;
    const __m128 crossed;
    SectionQuad allpasses;
    OnepoleQuad bands;
    SeriesRun<SectionQuad> allpassRun;
    SeriesRun<OnepoleQuad> bandRun;
};

// out = dry x dryr + wet on each side, four samples at a time.
void mixDryAndWet(const float (*dry)[2], const float (*wet)[2], float dryr, float* outL, float* outR, long n)
{
    pairsPass(n, [&](long i, auto samples) {
        using S = decltype(samples);
        const auto dryGain = S::broadcast(dryr);
        typename S::Lanes dryL, dryR, wetL, wetR;
        S::split(dry + i, dryL, dryR);
        S::split(wet + i, wetL, wetR);
        S::store(outL + i, dryPlusWet(dryL, dryGain, wetL));
        S::store(outR + i, dryPlusWet(dryR, dryGain, wetR));
    });
}

// The steps after the tap sums, for one chunk: the wet pre-delays on the
// sums, the cross delays, the allpasses, the high-passes and low-passes, and
// the dry part. Out of line, once per chunk, so that
// profiles show the stage.
[[gnu::noinline]] void earlyOutputChains(EarlyLaneState& m, const float* inL, const float* inR, float (&sums)[2][kChunk],
                                         float* outL, float* outR, long n)
{
    alignas(16) float own[kChunk][2];
    alignas(16) float wet[kChunk][2];
    alignas(16) float dry[kChunk][2];

    if (m.delayWetL.hasBuffer()) {
        for (long i = 0; i < n; ++i)
            sums[0][i] = m.delayWetL.process(sums[0][i]);
    }
    if (m.delayWetR.hasBuffer()) {
        for (long i = 0; i < n; ++i)
            sums[1][i] = m.delayWetR.process(sums[1][i]);
    }

    // The left chain hears the right side, the right chain the left, each
    // through its cross delay.
    pairsPass(n, [&](long i, auto samples) {
        using S = decltype(samples);
        const auto sumL = S::load(sums[0] + i);
        const auto sumR = S::load(sums[1] + i);
        const auto dryL = S::load(inL + i);
        const auto dryR = S::load(inR + i);
        S::join(sumL, sumR, own + i);
        S::join(dryR + sumR, sumL + dryL, wet + i);
        S::join(dryL, dryR, dry + i);
    });
    if (m.crossDelaySamples != 0) {
        delayChannel(m.crossDelayR, wet, 0, n);
        delayChannel(m.crossDelayL, wet, 1, n);
    }
    if (m.delayDryL.hasBuffer())
        delayChannel(m.delayDryL, dry, 0, n);
    if (m.delayDryR.hasBuffer())
        delayChannel(m.delayDryR, dry, 1, n);

    OutputFilters(m, own, wet, n).run();
    mixDryAndWet(dry, wet, m.dryr, outL, outR, n);
}

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
