// The early reflections' lane body, first stage: both tap lines written and
// their weighted tap sums formed, a group of consecutive samples per register.
// Each lane forms its sample's sum exactly as sumTaps does, gain x tap added
// to a sum that starts at 0, taps in ascending order; the taps of the group's
// samples lie next to each other in the line, so each tap is one load.
#pragma once

#include "hallverb/kernel_path.h"
#include "hallverb/lane_blocks.h"
#include "hallverb/early_lanes.h"
#include "hallverb/earlyref.h"

#include <algorithm>
#include <cstdint>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

// The lanes of a tap-sum group: four consecutive samples in the SSE2 build,
// eight in the AVX2 and AVX-512 builds. Each lane's sum is added to and multiplied as
// sumTaps does it, whatever the width.
#if defined(HALLVERB_TARGET_WIDE)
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
#if defined(HALLVERB_TARGET_WIDE)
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
    TapSums(delayline_f& line, const float* gains, const long* offsets, long taps, TapRunMemo& memo)
        : line(line), gains(gains), offsets(offsets), taps(taps), memo(memo)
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

    // fitTapRun for this channel: how many groups, up to maxGroups, a run
    // holds from the line's position now (0 if not even one), the first
    // group's tap pointers in bases(). Taken from the memo where the line
    // has only moved on within the run it kept: each tap's group then lies
    // as many floats lower as the position moved, and the room is as many
    // groups smaller.
    long fit(long maxGroups)
    {
        const long position = line.position;
        const long moved = memo.position - position;
        if (memo.room > 0 && memo.buffer == line.buffer && memo.size == line.size && memo.group == kGroup
            && moved >= 0 && moved % kGroup == 0 && moved / kGroup < memo.room) {
            if (moved != 0) {
                for (long k = 0; k < taps; ++k)
                    memo.bases[k] -= moved;
                memo.room -= moved / kGroup;
                memo.position = position;
            }
        } else {
            memo.room = fitTapRun(line, offsets, taps, kAnyGroups, memo.bases);
            memo.buffer = line.buffer;
            memo.size = line.size;
            memo.group = kGroup;
            memo.position = position;
        }
        return std::min(maxGroups, memo.room);
    }

    // The tap pointers of the run fit() found.
    const float* const* bases() const { return memo.bases; }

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
    TapRunMemo& memo;

    // No bound on a run's length but the line's.
    static constexpr long kAnyGroups = 1L << 40;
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
// profiles show the stage. Whether runs are allowed is a template argument,
// chosen once per call of the lane body: held in a variable, it stays live
// across the whole loop and GCC spills the tap loops' bounds around it.
template <bool RunsAllowed>
[[gnu::noinline]] void runTapSums(TapSums& left, TapSums& right, const float* inL, const float* inR,
                                  float (&sums)[2][kChunk], long count)
{
    const long tapsL = left.tapCount();
    const long tapsR = right.tapCount();
    const float* const* const basesL = left.bases();
    const float* const* const basesR = right.bases();
    long i = 0;
    while (i + kGroup <= count) {
        long groups = 0;
        if constexpr (RunsAllowed)
            groups = std::min(left.fit((count - i) / kGroup), right.fit((count - i) / kGroup));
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

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
