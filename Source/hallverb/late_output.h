// The late reverb's lane body, last stage: the wander stage, the output band
// limits, the pre-delays and the dry/wet mix.
#pragma once

#include "hallverb/lane_blocks.h"
#include "hallverb/lane_banks.h"
#include "hallverb/fdnrev2.h"

#include <algorithm>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

// ------------------------------------------------------ wander and output

// The two wander inputs from a sample's eight mixed values, before the
// scaling: left ((r2 + (r0 - r1)) - r3), right (((r4 + r5) - r6) - r7). Lane
// 0 is the left sum, lane 1 the right; where the two sides' steps differ
// (difference or sum) each lane takes its own.
inline __m128 wanderSums(__m128 low, __m128 high)
{
    const __m128 firstPairs = _mm_unpacklo_ps(low, high);   // r0 r4 r1 r5
    const __m128 secondPairs = _mm_unpackhi_ps(low, high);  // r2 r6 r3 r7
    const __m128 r0r4 = firstPairs;
    const __m128 r1r5 = _mm_movehl_ps(firstPairs, firstPairs);
    const __m128 r2r6 = secondPairs;
    const __m128 r3r7 = _mm_movehl_ps(secondPairs, secondPairs);
    const __m128 first = _mm_move_ss(_mm_add_ps(r0r4, r1r5), _mm_sub_ps(r0r4, r1r5));  // r0 - r1, r4 + r5
    const __m128 second = _mm_move_ss(_mm_sub_ps(first, r2r6), _mm_add_ps(r2r6, first));  // r2 + ., . - r6
    return _mm_sub_ps(second, r3r7);
}

// The wander stage and the output band limits over one chunk, in place in
// wet. The feed-forward combs (lanes 0 left, 1 right): per lane, the end of
// fdnrev2_f::wanderAndMix up to the filters, the scaling by 0.2 in double,
// the comb (the memory keeps the unprocessed input; the right side's gain is
// the negated sweep) and its flush. Their output goes straight into a quad of
// sections in series (lane_banks.h): lanes 0 and 1 the high-passes on the
// sample the combs just gave, lanes 2 and 3 the low-passes kSeriesLag samples
// behind, the high-passed samples waiting in wet.
class WanderAndBands {
public:
    WanderAndBands(LateLaneState& m, const __m128 (*rows)[2], const __m128* smoothed, float (*wet)[2], long n)
        : m(m), rows(rows), smoothed(smoothed), wet(wet), n(n), memoryL(m.wanderL.buffer),
          memoryR(m.wanderR.buffer), atL(m.wanderL.index), atR(m.wanderR.index), sizeL(m.wanderL.size),
          sizeR(m.wanderR.size), bands(m.highpassL, m.highpassR, m.lowpassL, m.lowpassR), series(bands, n)
    {
    }

    ~WanderAndBands()
    {
        m.wanderL.index = atL;
        m.wanderR.index = atR;
        if (n > 0) {
            const float sweep = lane<2>(smoothed[n - 1]);
            m.wanderL.feedback = sweep;
            m.wanderR.feedback = -sweep;
        }
    }

    WanderAndBands(const WanderAndBands&) = delete;
    WanderAndBands& operator=(const WanderAndBands&) = delete;

    void run()
    {
        // Steps after kSeriesLag and before n have every lane busy and no
        // bookkeeping due.
        const long steps = n + kSeriesLag;
        const long busyFrom = std::min(kSeriesLag + 1, steps);
        const long busyTo = std::max(busyFrom, n);
        long k = 0;
        for (; k < busyFrom; ++k)
            step<true>(k);
        for (; k < busyTo; ++k)
            step<false>(k);
        for (; k < steps; ++k)
            step<true>(k);
    }

private:
    [[gnu::always_inline]] inline __m128 comb(long i)
    {
        const __m128 x = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(wanderSums(rows[i][0], rows[i][1])), _mm_set1_pd(0.2)));
        const float sweep = lane<2>(smoothed[i]);
        const __m128 gains = pairOf(sweep, -sweep);
        const __m128 y = feedForward(x, gains, pairOf(memoryL[atL], memoryR[atR]));
        _mm_store_ss(memoryL + atL, x);
        _mm_store_ss(memoryR + atR, swapPair(x));
        atL = atL + 1 >= sizeL ? 0 : atL + 1;
        atR = atR + 1 >= sizeR ? 0 : atR + 1;
        return y;
    }

    template <bool AtEdge>
    [[gnu::always_inline]] inline void step(long k)
    {
        const __m128 none = _mm_setzero_ps();
        if (AtEdge)
            series.beforeStep(k);
        const __m128 combed = !AtEdge || k < n ? comb(k) : none;
        const __m128 highpassed = !AtEdge || k >= kSeriesLag ? loadPair(wet[k - kSeriesLag]) : none;
        const __m128 z = bands.process(stackPairs(combed, highpassed));
        if (!AtEdge || k < n)
            storePair(wet[k], z);
        if (!AtEdge || k >= kSeriesLag)
            storePair(wet[k - kSeriesLag], upperPair(z));
    }

    LateLaneState& m;
    const __m128 (*rows)[2];
    const __m128* smoothed;
    float (*wet)[2];
    const long n;
    float* const memoryL;
    float* const memoryR;
    long atL;
    long atR;
    const long sizeL;
    const long sizeR;
    OnepoleQuad bands;
    SeriesRun<OnepoleQuad> series;
};

// Lanes: 0 left, 1 right. WanderAndBands, then per lane revbase_f::mixOutputs:
// the pre-delays, dry x dryr + (wet1 x own + wet2 x other) and the flush.
[[gnu::noinline]] void lateWanderAndMix(LateLaneState& m, const __m128 (*rows)[2], const __m128* smoothed, const float* inL,
                       const float* inR, float* outL, float* outR, long count)
{
    alignas(16) float wet[kChunk][2];
    alignas(16) float dry[kChunk][2];
    WanderAndBands(m, rows, smoothed, wet, count).run();

    pairsPass(count, [&](long i, auto samples) {
        using S = decltype(samples);
        S::join(S::load(inL + i), S::load(inR + i), dry + i);
    });
    if (m.delayWetL.hasBuffer())
        delayChannel(m.delayWetL, wet, 0, count);
    if (m.delayWetR.hasBuffer())
        delayChannel(m.delayWetR, wet, 1, count);
    if (m.delayDryL.hasBuffer())
        delayChannel(m.delayDryL, dry, 0, count);
    if (m.delayDryR.hasBuffer())
        delayChannel(m.delayDryR, dry, 1, count);

    // Lanes are samples here, each doing mixChannel and the flush for its
    // side. The gains are read once: the record's floats could alias the
    // output, so read inside the pass they would be loaded again per store.
    const float dryr = m.dryr;
    const float wet1 = m.wet1;
    const float wet2 = m.wet2;
    pairsPass(count, [&](long i, auto samples) {
        using S = decltype(samples);
        const auto dryGain = S::broadcast(dryr);
        const auto direct = S::broadcast(wet1);
        const auto crossed = S::broadcast(wet2);
        typename S::Lanes dryL, dryR, wetL, wetR;
        S::split(dry + i, dryL, dryR);
        S::split(wet + i, wetL, wetR);
        S::store(outL + i, flush(stereoMix(dryL, dryGain, wetL, direct, wetR, crossed)));
        S::store(outR + i, flush(stereoMix(dryR, dryGain, wetR, direct, wetL, crossed)));
    });
}

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
