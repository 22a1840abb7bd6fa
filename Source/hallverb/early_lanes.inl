// The body of the early reflections' lane-parallel loop, compiled once per
// instruction set (earlyref_lanes.cpp, earlyref_lanes_avx2.cpp) inside
// namespace HALLVERB_LANES_ISA; everything else here has internal linkage.
//
// The scalar loop (earlyref.cpp) runs one sample through every step. Here a
// chunk of samples passes the steps one after another: the tap sums, the wet
// pre-delays, the cross delays, then the filter chain. Each step is causal and
// feeds only later ones, so every value is computed from the same inputs as in
// the scalar loop. Two kinds of lanes do the work:
//
// - TapSums: four consecutive samples of one channel in four lanes (eight in
//   eight lanes in the AVX2 build). Each lane
//   forms its sample's sum exactly as sumTaps does, gain x tap added to a sum
//   that starts at 0, taps in ascending order; the taps of the four samples
//   lie next to each other in the line, so each tap is one load.
// - earlyOutputChains: the left and right output chains' filters, two
//   kinds at a time in series (pair_banks.h): lanes 0 and 1 the cross
//   allpasses, 2 and 3 the output allpasses a few samples behind, with the
//   wet1/wet2 mix between them; then the high-passes and low-passes the same
//   way. Each lane does the biquadsec_f or onepole_f step with its own
//   flushes, over the samples of the chunk in order.

namespace hallverb {

namespace {

using namespace lanes;

constexpr long kChunk = 256;

// The lanes of a tap-sum group: four consecutive samples in the SSE2 build,
// eight in the AVX2 build. Each lane's sum is added to and multiplied as
// sumTaps does it, whatever the width.
#if defined(HALLVERB_LANES_BODY_AVX2)
using TapVector = __m256;
constexpr long kGroup = 8;
inline TapVector loadTaps(const float* p) { return _mm256_loadu_ps(p); }
inline TapVector noTaps() { return _mm256_setzero_ps(); }
inline TapVector addTap(TapVector sum, float gain, TapVector tap)
{
    return _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(gain), tap));
}
inline void storeReversed(float* p, TapVector v)
{
    _mm256_storeu_ps(p, _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
}
#else
using TapVector = __m128;
constexpr long kGroup = 4;
inline TapVector loadTaps(const float* p) { return _mm_loadu_ps(p); }
inline TapVector noTaps() { return _mm_setzero_ps(); }
inline TapVector addTap(TapVector sum, float gain, TapVector tap)
{
    return _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(gain), tap));
}
inline void storeReversed(float* p, TapVector v)
{
    _mm_storeu_ps(p, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)));
}
#endif
static_assert(kGroup <= kTapGroup, "tapsFitGroups must leave room for a whole group");

// ---------------------------------------------------------------- tap sums

// Lanes: samples i + kGroup - 1 down to i of one channel (in that order,
// which is the order their taps lie in the line, since the line is written
// downwards). Reversed once when the sums are stored.
class TapSums {
public:
    TapSums(delayline_f& line, const float* gains, const long* offsets, long taps)
        : line(line), gains(gains), offsets(offsets), taps(taps)
    {
    }

    // Writes the chunk's input into the line and its tap sums into sums. Out
    // of line, once per chunk, so that profiles show the stage.
    [[gnu::noinline]] void run(const float* in, float* sums, long count)
    {
        long i = 0;
        for (; i + kGroup <= count; i += kGroup) {
            long newest = 0;
            for (long j = 0; j < kGroup; ++j)
                newest = line.push(in[i + j]);
            storeReversed(sums + i, sumsOfGroup(newest));
        }
        for (; i < count; ++i) {
            const long slot = line.push(in[i]);
            float sum = 0.0f;
            for (long k = 0; k < taps; ++k)
                sum = sum + gains[k] * line.tap(slot, offsets[k]);
            sums[i] = sum;
        }
    }

private:
    // The group's taps at offset k start at slot + k, slot being the newest
    // sample's: one unaligned load unless they straddle the end.
    TapVector sumsOfGroup(long slot) const
    {
        const float* const buffer = line.buffer;
        const long size = line.size;
        TapVector sum = noTaps();
        for (long k = 0; k < taps; ++k) {
            long at = slot + offsets[k];
            at = at >= size ? at - size : at;
            TapVector tap;
            if (at + kGroup <= size) {
                tap = loadTaps(buffer + at);
            } else {
                float v[kGroup];
                for (long j = 0; j < kGroup; ++j)
                    v[j] = buffer[at + j >= size ? at + j - size : at + j];
                tap = loadTaps(v);
            }
            sum = addTap(sum, gains[k], tap);
        }
        return sum;
    }

    delayline_f& line;
    const float* gains;
    const long* offsets;
    long taps;
};

// The two allpasses of both output chains over one chunk, as sections in
// series (pair_banks.h): lanes 0 and 1 the cross allpasses at sample i, lanes
// 2 and 3 the output allpasses kSeriesLag samples behind. Between them each
// lane forms wet1 x own reflections + wet2 x the crossed signal, as the
// scalar loop does. io holds the crossed signal on entry and the output
// allpasses' outputs on return; own the reflections, both as left/right pairs.
void runAllpassesInSeries(earlyref_f& m, const float (*own)[2], float (*io)[2], long n)
{
    const float wet1 = m.wet1;
    const float wet2 = m.wet2;
    const long head = std::min(kSeriesLag, n);
    for (long i = 0; i < head; ++i) {
        io[i][0] = wet1 * own[i][0] + wet2 * m.crossApL.process(io[i][0]);
        io[i][1] = wet1 * own[i][1] + wet2 * m.crossApR.process(io[i][1]);
    }
    {
        SectionQuad lanes(m.crossApL, m.crossApR, m.outApL, m.outApR);
        const __m128 direct = _mm_set1_ps(wet1);
        const __m128 crossed = _mm_set1_ps(wet2);
        // Step i leaves sample i's mix in place, where step i + kSeriesLag
        // takes it into the output allpasses and leaves their output.
        for (long i = kSeriesLag; i < n; ++i) {
            const __m128 y = lanes.process(stackPairs(loadPair(io[i]), loadPair(io[i - kSeriesLag])));
            storePair(io[i], _mm_add_ps(_mm_mul_ps(direct, loadPair(own[i])), _mm_mul_ps(crossed, y)));
            storePair(io[i - kSeriesLag], upperPair(y));
        }
    }
    for (long i = std::max(n - kSeriesLag, 0L); i < n; ++i) {
        io[i][0] = m.outApL.process(io[i][0]);
        io[i][1] = m.outApR.process(io[i][1]);
    }
}

// out = dry x dryr + wet on each side, four samples at a time.
void mixDryAndWet(const float (*dry)[2], const float (*wet)[2], float dryr, float* outL, float* outR, long n)
{
    const __m128 dryGain = _mm_set1_ps(dryr);
    long i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 dryL, dryR, wetL, wetR;
        splitFourPairs(dry + i, dryL, dryR);
        splitFourPairs(wet + i, wetL, wetR);
        _mm_storeu_ps(outL + i, _mm_add_ps(_mm_mul_ps(dryL, dryGain), wetL));
        _mm_storeu_ps(outR + i, _mm_add_ps(_mm_mul_ps(dryR, dryGain), wetR));
    }
    for (; i < n; ++i) {
        outL[i] = dry[i][0] * dryr + wet[i][0];
        outR[i] = dry[i][1] * dryr + wet[i][1];
    }
}

// The steps after the tap sums, for one chunk: the wet pre-delays on the
// sums, the cross delays, the allpasses, the high-passes and low-passes, and
// the dry part. Each filter step runs over the whole chunk before the next,
// two of them at a time in series. Out of line, once per chunk, so that
// profiles show the stage.
[[gnu::noinline]] void earlyOutputChains(earlyref_f& m, const float* inL, const float* inR, float (&sums)[2][kChunk],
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
    for (long i = 0; i < n; ++i) {
        own[i][0] = sums[0][i];
        own[i][1] = sums[1][i];
        wet[i][0] = inR[i] + sums[1][i];
        wet[i][1] = sums[0][i] + inL[i];
        dry[i][0] = inL[i];
        dry[i][1] = inR[i];
    }
    if (m.crossDelaySamples != 0) {
        delayChannel(m.crossDelayR, wet, 0, n);
        delayChannel(m.crossDelayL, wet, 1, n);
    }
    if (m.delayDryL.hasBuffer())
        delayChannel(m.delayDryL, dry, 0, n);
    if (m.delayDryR.hasBuffer())
        delayChannel(m.delayDryR, dry, 1, n);

    runAllpassesInSeries(m, own, wet, n);
    runOnepolesInSeries(m.highpassL, m.highpassR, m.lowpassL, m.lowpassR, wet, n);
    mixDryAndWet(dry, wet, m.dryr, outL, outR, n);
}

}  // namespace

namespace HALLVERB_LANES_ISA {

void runEarlyLanes(earlyref_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                   const long* offsetsL, const long* offsetsR)
{
    alignas(16) float sums[2][kChunk];
    for (long start = 0; start < count; start += kChunk) {
        const long n = std::min(kChunk, count - start);
        TapSums(model.tapLineL, model.gainL.get(), offsetsL, model.tapsL).run(inL + start, sums[0], n);
        TapSums(model.tapLineR, model.gainR.get(), offsetsR, model.tapsR).run(inR + start, sums[1], n);
        earlyOutputChains(model, inL + start, inR + start, sums, outL + start, outR + start, n);
    }
}

}  // namespace HALLVERB_LANES_ISA

}  // namespace hallverb

