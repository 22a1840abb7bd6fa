// The body of the early reflections' lane-parallel loop, compiled once per
// instruction set (earlyref_lanes.cpp, earlyref_lanes_avx2.cpp,
// earlyref_lanes_avx512.cpp) inside
// namespace HALLVERB_LANES_ISA; everything else here has internal linkage.
//
// The scalar loop (earlyref.cpp) runs one sample through every step. Here a
// chunk of samples passes the steps one after another: the tap sums, the wet
// pre-delays, the cross delays, then the filter chain. Each step is causal and
// feeds only later ones, so every value is computed from the same inputs as in
// the scalar loop. Two kinds of lanes do the work:
//
// - TapSums: four consecutive samples of one channel in four lanes (eight in
//   eight lanes in the AVX2 build), the two channels' groups in one loop.
//   Each lane forms its sample's sum exactly as sumTaps does, gain x tap
//   added to a sum that starts at 0, taps in ascending order; the taps of the
//   four samples lie next to each other in the line, so each tap is one load.
// - earlyOutputChains: the left and right output chains' filters as two
//   quads of sections in series (pair_banks.inl), in one loop: lanes 0 and 1
//   of one quad the cross allpasses, 2 and 3 the output allpasses a few
//   samples behind, with the wet1/wet2 mix between them; the high-passes and
//   low-passes the same way in the other quad, behind the output allpasses.
//   Each lane does the biquadsec_f or onepole_f step with its own flushes,
//   over the samples of the chunk in order.

namespace hallverb {

namespace {

using namespace lanes;

constexpr long kChunk = 256;

#include "hallverb/pair_banks.inl"

// The lanes of a tap-sum group: four consecutive samples in the SSE2 build,
// eight in the AVX2 and AVX-512 builds. Each lane's sum is added to and multiplied as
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

// A run of groups for which a channel's pushes and taps neither wrap around
// nor straddle the end of its line: each tap's group then lies kGroup floats
// below where it lay for the group before, so the run reads every tap from a
// pointer worked out once, with no per-tap wrap tests. Returns how many
// groups, up to maxGroups, the run holds from the line's position now (0 if
// not even one), and the first group's tap pointers in bases.
long fitTapRun(const delayline_f& line, const long* offsets, long taps, long maxGroups, const float** bases)
{
    const long position = line.position;
    if (position > line.size)
        return 0;
    long groups = std::min(maxGroups, position / kGroup);
    if (groups <= 0)
        return 0;
    const long newest = position - kGroup;  // the first group's newest slot
    long k = 0;
#if defined(HALLVERB_LANES_BODY_AVX2)
    // Four taps at a time, each lane the steps below for its tap. Every
    // offset is 0 or more and newest too (groups > 0), so each slot is, and
    // the division by kGroup is a shift.
    const __m256i size = _mm256_set1_epi64x(line.size);
    const __m256i lastStart = _mm256_set1_epi64x(line.size - kGroup);  // at + kGroup > size: at > this
    const __m256i buffer = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(line.buffer)));
    __m256i fewest = _mm256_set1_epi64x(groups);
    for (; k + 4 <= taps; k += 4) {
        __m256i at = _mm256_add_epi64(_mm256_set1_epi64x(newest),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + k)));
        at = _mm256_sub_epi64(at, _mm256_andnot_si256(_mm256_cmpgt_epi64(size, at), size));
        if (!_mm256_testz_si256(_mm256_cmpgt_epi64(at, lastStart), _mm256_set1_epi64x(-1)))
            return 0;
        const __m256i room = _mm256_add_epi64(_mm256_srli_epi64(at, 3), _mm256_set1_epi64x(1));
        fewest = _mm256_blendv_epi8(fewest, room, _mm256_cmpgt_epi64(fewest, room));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bases + k), _mm256_add_epi64(buffer, _mm256_slli_epi64(at, 2)));
    }
    alignas(32) long long fewestPerLane[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(fewestPerLane), fewest);
    groups = std::min({static_cast<long>(fewestPerLane[0]), static_cast<long>(fewestPerLane[1]),
                       static_cast<long>(fewestPerLane[2]), static_cast<long>(fewestPerLane[3])});
    static_assert(kGroup == 8, "the shift by 3 divides by kGroup");
#endif
    for (; k < taps; ++k) {
        long at = newest + offsets[k];
        at = at >= line.size ? at - line.size : at;
        if (at + kGroup > line.size)
            return 0;
        groups = std::min(groups, at / kGroup + 1);
        bases[k] = line.buffer + at;
    }
    return groups;
}

// One channel's tap line and pattern, a group of kGroup samples at a time.
// Lanes: samples i + kGroup - 1 down to i of the channel (in that order,
// which is the order their taps lie in the line, since the line is written
// downwards). Reversed once when the sums are stored.
class TapSums {
public:
    TapSums(delayline_f& line, const float* gains, const long* offsets, long taps)
        : line(line), gains(gains), offsets(offsets), taps(taps)
    {
    }

    // delayline_f::push of the group's samples, in order; returns the newest
    // one's slot. Where none of the steps wraps around, the slots are the
    // kGroup below the position, written as one store.
    long pushGroup(const float* in)
    {
        const long position = line.position;
        if (position >= kGroup && position <= line.size) {
            storeReversed(line.buffer + position - kGroup, loadTaps(in));
            line.position = position - kGroup;
            return line.position;
        }
        long newest = 0;
        for (long j = 0; j < kGroup; ++j)
            newest = line.push(in[j]);
        return newest;
    }

    // pushGroup within a run that fitTapRun found: no step wraps around.
    void pushGroupInRun(const float* in)
    {
        const long position = line.position - kGroup;
        storeReversed(line.buffer + position, loadTaps(in));
        line.position = position;
    }

    // fitTapRun for this channel.
    long fit(long maxGroups, const float** bases) const
    {
        return fitTapRun(line, offsets, taps, maxGroups, bases);
    }

    // sum + gain x tap k, the group's taps starting at `group`.
    [[gnu::always_inline]] TapVector addTapAt(TapVector sum, const float* group, long k) const
    {
        return addTap(sum, gains[k], loadTaps(group));
    }

    // sum + gain x tap k of the group whose newest sample is at slot, as
    // sumTaps adds it. The group's taps start at slot + offset: one unaligned
    // load unless they straddle the end of the line.
    [[gnu::always_inline]] TapVector addTapOf(TapVector sum, long slot, long k) const
    {
        const float* const buffer = line.buffer;
        const long size = line.size;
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
        return addTap(sum, gains[k], tap);
    }

    // One sample at a time, for the samples after the last whole group.
    float pushAndSum(float x)
    {
        const long slot = line.push(x);
        float sum = 0.0f;
        for (long k = 0; k < taps; ++k)
            sum = sum + gains[k] * line.tap(slot, offsets[k]);
        return sum;
    }

    long tapCount() const { return taps; }

private:
    delayline_f& line;
    const float* gains;
    const long* offsets;
    long taps;
};

// One group's sums on both channels, stored in sumsL and sumsR: addL(sum, k)
// and addR(sum, k) add tap k of their channel. The two chains of adds, each
// in its channel's tap order, interleave so that they overlap.
template <class AddLeft, class AddRight>
[[gnu::always_inline]] inline void sumGroups(long tapsL, long tapsR, AddLeft addL, AddRight addR, float* sumsL,
                                             float* sumsR)
{
    TapVector sumL = noTaps();
    TapVector sumR = noTaps();
    long k = 0;
    for (; k < tapsL && k < tapsR; ++k) {
        sumL = addL(sumL, k);
        sumR = addR(sumR, k);
    }
    for (long kL = k; kL < tapsL; ++kL)
        sumL = addL(sumL, kL);
    for (long kR = k; kR < tapsR; ++kR)
        sumR = addR(sumR, kR);
    storeReversed(sumsL, sumL);
    storeReversed(sumsR, sumR);
}

// Writes the chunk's input into both tap lines and their tap sums into sums,
// the two channels' groups in one loop: in runs that fitTapRun finds, else a
// group at a time with the wrap tests. Out of line, once per chunk, so that
// profiles show the stage.
[[gnu::noinline]] void runTapSums(TapSums& left, TapSums& right, const float* inL, const float* inR,
                                  float (&sums)[2][kChunk], long count)
{
    const long tapsL = left.tapCount();
    const long tapsR = right.tapCount();
    const float* basesL[kMaxLaneTaps];
    const float* basesR[kMaxLaneTaps];
    long i = 0;
    while (i + kGroup <= count) {
        const long groups = std::min(left.fit((count - i) / kGroup, basesL), right.fit((count - i) / kGroup, basesR));
        if (groups == 0) {
            const long slotL = left.pushGroup(inL + i);
            const long slotR = right.pushGroup(inR + i);
            sumGroups(
                tapsL, tapsR, [&](TapVector sum, long k) { return left.addTapOf(sum, slotL, k); },
                [&](TapVector sum, long k) { return right.addTapOf(sum, slotR, k); }, sums[0] + i, sums[1] + i);
            i += kGroup;
            continue;
        }
        for (long g = 0; g < groups; ++g, i += kGroup) {
            const long below = g * kGroup;
            left.pushGroupInRun(inL + i);
            right.pushGroupInRun(inR + i);
            sumGroups(
                tapsL, tapsR, [&](TapVector sum, long k) { return left.addTapAt(sum, basesL[k] - below, k); },
                [&](TapVector sum, long k) { return right.addTapAt(sum, basesR[k] - below, k); }, sums[0] + i,
                sums[1] + i);
        }
    }
    for (; i < count; ++i) {
        sums[0][i] = left.pushAndSum(inL[i]);
        sums[1][i] = right.pushAndSum(inR[i]);
    }
}

// The filters of both output chains over one chunk, in one loop of two
// quads run as sections in series (pair_banks.inl). At step i the allpass quad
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
    OutputFilters(earlyref_f& m, const float (*own)[2], float (*io)[2], long n)
        : own(own), io(io), n(n), direct(_mm_set1_ps(m.wet1)), crossed(_mm_set1_ps(m.wet2)),
          allpasses(m.crossApL, m.crossApR, m.outApL, m.outApR),
          bands(m.highpassL, m.highpassR, m.lowpassL, m.lowpassR), allpassRun(allpasses, n), bandRun(bands, n)
    {
    }

    void run()
    {
        // Steps after 2 kSeriesLag and before n have every lane busy and
        // neither run's bookkeeping due.
        constexpr long kLag = kSeriesLag;
        const long steps = n + 2 * kLag;
        const long busyFrom = std::min(2 * kLag + 1, steps);
        const long busyTo = std::max(busyFrom, n);
        long i = 0;
        for (; i < busyFrom; ++i)
            step<true>(i);
        for (; i < busyTo; ++i)
            step<false>(i);
        for (; i < steps; ++i)
            step<true>(i);
    }

private:
    template <bool AtEdge>
    [[gnu::always_inline]] void step(long i)
    {
        constexpr long kLag = kSeriesLag;
        const __m128 none = _mm_setzero_ps();
        __m128 toBands = none;
        if (!AtEdge || i < n + kLag) {
            if (AtEdge)
                allpassRun.beforeStep(i);
            const __m128 crossedIn = !AtEdge || i < n ? loadPair(io[i]) : none;
            const __m128 mixIn = !AtEdge || i >= kLag ? loadPair(io[i - kLag]) : none;
            const __m128 y = allpasses.process(stackPairs(crossedIn, mixIn));
            if (!AtEdge || i < n)
                storePair(io[i], _mm_add_ps(_mm_mul_ps(direct, loadPair(own[i])), _mm_mul_ps(crossed, y)));
            toBands = upperPair(y);
        }
        const long k = i - kLag;
        if (!AtEdge || k >= 0) {
            if (AtEdge)
                bandRun.beforeStep(k);
            const __m128 highpassedIn = !AtEdge || k >= kLag ? loadPair(io[k - kLag]) : none;
            const __m128 z = bands.process(stackPairs(toBands, highpassedIn));
            if (!AtEdge || k < n)
                storePair(io[k], z);
            if (!AtEdge || k >= kLag)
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
// the dry part. Out of line, once per chunk, so that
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

    OutputFilters(m, own, wet, n).run();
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
        TapSums left(model.tapLineL, model.gainL.get(), offsetsL, model.tapsL);
        TapSums right(model.tapLineR, model.gainR.get(), offsetsR, model.tapsR);
        runTapSums(left, right, inL + start, inR + start, sums, n);
        earlyOutputChains(model, inL + start, inR + start, sums, outL + start, outR + start, n);
    }
}

}  // namespace HALLVERB_LANES_ISA

}  // namespace hallverb

