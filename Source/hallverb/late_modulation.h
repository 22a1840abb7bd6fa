// The late reverb's lane body, first stage: the three oscillators with their
// smoothing, every read offset of a chunk at the diffusers' and at the
// network's depth, and in the same loop the input DC blockers.
#pragma once

#include "hallverb/lane_blocks.h"
#include "hallverb/lane_banks.h"
#include "hallverb/fdnrev2.h"

#include <algorithm>
#include <array>
#include <limits>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

// ------------------------------------------------------------ read offsets

// The four modulation values of a sample, in the lane order the diffuser
// pairs want: an even diffuser position reads left with 1 - e and right with
// 1 + l, an odd one left with 1 + e and right with 1 - l.
enum ModLane { kMinusE = 0, kPlusL = 1, kPlusE = 2, kMinusL = 3 };

// modulatedOffset of the four values at one depth, for one sample.
struct alignas(16) Offsets4 {
    std::int32_t whole[4];
    float eta[4];
};

// The whole offsets of each modulation value over a chunk, lowest and
// highest, and whether within each of its whole blocks they spread by at most
// one (the lines' blocks read every lane at start + j or start + j - 1).
struct WholeBounds {
    long lowest[4];
    long highest[4];
    bool withinOnePerBlock;
};

// Every read offset of a chunk at one depth: sample by sample (at), the
// whole offsets again as one row per modulation value, and their range.
struct ChunkOffsets {
    Offsets4 at[kChunk];
    alignas(32) std::int32_t wholeByLane[4][kChunk];
    WholeBounds bounds;
};

// The modulation values (1 - e, 1 + l, 1 + e, 1 - l): 1 + x and 1 - x as the
// scalar loop forms them, each lane taking the one it needs, x from forPlus
// (e, l, -, -) where the value adds it and from forMinus where it subtracts it.
inline __m128 plusOrMinus(__m128 forPlus, __m128 forMinus)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 plus = _mm_add_ps(one, _mm_shuffle_ps(forPlus, forPlus, _MM_SHUFFLE(1, 0, 1, 0)));
    const __m128 minus = _mm_sub_ps(one, _mm_shuffle_ps(forMinus, forMinus, _MM_SHUFFLE(1, 0, 1, 0)));
    const __m128 takeMinus = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, -1));
    return _mm_or_ps(_mm_and_ps(takeMinus, minus), _mm_andnot_ps(takeMinus, plus));
}

// The modulation values of one sample from its smoothed oscillator outputs
// (e, l, g, -).
inline __m128 modulationValues(__m128 smoothed) { return plusOrMinus(smoothed, smoothed); }

// The smoothed oscillator outputs (e, l, g, -) over a chunk: their lowest
// and highest, and the widest range each takes within a window of the chunk.
// Every block of the chunk lies within one window (kWindow is a multiple of
// each build's kBlock; the last window takes what is left of the chunk).
struct ModulationRange {
    static constexpr long kWindow = 8;
    static_assert(kWindow % kBlock == 0, "each block lies within one window");

    __m128 lowest;
    __m128 highest;
    __m128 widestInWindow;

    static ModulationRange of(const __m128* smoothed, long n)
    {
        ModulationRange r{_mm_set1_ps(std::numeric_limits<float>::infinity()),
                          _mm_set1_ps(-std::numeric_limits<float>::infinity()), _mm_setzero_ps()};
        long i = 0;
        for (; i + kWindow <= n; i += kWindow)
            r.widen(smoothed + i, kWindow);
        if (i < n)
            r.widen(smoothed + i, n - i);
        return r;
    }

    // The lowest and highest of the modulation values (1 - e, 1 + l, 1 + e,
    // 1 - l): 1 + x and 1 - x round monotonically, so 1 + the lowest x and
    // 1 - the highest are the lowest of the values themselves.
    __m128 lowestMods() const { return plusOrMinus(lowest, highest); }
    __m128 highestMods() const { return plusOrMinus(highest, lowest); }

private:
    [[gnu::always_inline]] inline void widen(const __m128* window, long count)
    {
        __m128 low = window[0];
        __m128 high = window[0];
#pragma GCC unroll 8
        for (long j = 1; j < count; ++j) {
            low = _mm_min_ps(low, window[j]);
            high = _mm_max_ps(high, window[j]);
        }
        widestInWindow = _mm_max_ps(widestInWindow, _mm_sub_ps(high, low));
        lowest = _mm_min_ps(lowest, low);
        highest = _mm_max_ps(highest, high);
    }
};

// Lanes: the four modulation values. Per lane this is modulatedOffset: the
// product depth x mod is formed in float, which gives the same bits as the
// double product rounded to float (two floats' product is exact in double,
// so the one rounding to float is the float product's own rounding); the
// floor is truncation corrected by one where the truncation rounded up.
class OffsetMaker {
public:
    explicit OffsetMaker(float depth) : depth4(_mm_set1_ps(depth)) {}

    void make(__m128 mods, Offsets4& out)
    {
        const __m128 d = _mm_mul_ps(depth4, mods);
        __m128i whole = _mm_cvttps_epi32(d);
        const __m128i roundedUp = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(whole), d));
        whole = _mm_add_epi32(whole, roundedUp);
        const __m128 eta = _mm_add_ps(_mm_sub_ps(_mm_cvtepi32_ps(whole), d), _mm_set1_ps(1.0f));
        _mm_store_si128(reinterpret_cast<__m128i*>(out.whole), whole);
        _mm_store_ps(out.eta, eta);
    }

    // The rows of whole offsets from the first n samples' offsets: four
    // samples' columns at a time turned into rows (a 4 x 4 transpose of the
    // integers, moved as floats), the rest one by one.
    static void fillRows(ChunkOffsets& c, long n)
    {
        long i = 0;
        const auto column = [&](long k) {
            return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(c.at[k].whole)));
        };
        const auto row = [&](int m, long k) { return reinterpret_cast<float*>(c.wholeByLane[m] + k); };
        for (; i + 4 <= n; i += 4) {
            __m128 w0 = column(i), w1 = column(i + 1), w2 = column(i + 2), w3 = column(i + 3);
            _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
            _mm_store_ps(row(0, i), w0);
            _mm_store_ps(row(1, i), w1);
            _mm_store_ps(row(2, i), w2);
            _mm_store_ps(row(3, i), w3);
        }
        for (; i < n; ++i) {
            for (int m = 0; m < 4; ++m)
                c.wholeByLane[m][i] = c.at[i].whole[m];
        }
    }

    // The range of the chunk's whole offsets: floor(depth x mod) never
    // decreases as mod grows (depth >= 0), so the lowest and highest
    // modulation values give it. Within a block the offsets spread by at
    // most one where depth x (the widest range of e or l in a window) is at
    // most 3/4: rounding 1 +- x and the product moves each product by at
    // most 2^-23 of itself, less than 1/16 while the products lie within
    // 2^19, so any two products of a block lie less than one apart.
    void bound(ChunkOffsets& c, const ModulationRange& range) const
    {
        alignas(16) float low[4];
        alignas(16) float high[4];
        alignas(16) float widest[4];
        _mm_store_ps(low, range.lowestMods());
        _mm_store_ps(high, range.highestMods());
        _mm_store_ps(widest, range.widestInWindow);
        const float depth = _mm_cvtss_f32(depth4);
        for (int m = 0; m < 4; ++m) {
            c.bounds.lowest[m] = modulatedOffset(depth, low[m]).whole;
            c.bounds.highest[m] = modulatedOffset(depth, high[m]).whole;
        }
        constexpr long kLargest = 1L << 19;
        bool products = depth >= 0.0f;
        for (int m = 0; m < 4; ++m)
            products = products && c.bounds.lowest[m] > -kLargest && c.bounds.highest[m] < kLargest;
        c.bounds.withinOnePerBlock = products && depth * std::max(widest[0], widest[1]) <= 0.75f;
    }

private:
    __m128 depth4;
};

// ------------------------------------------------------- oscillator bank

// Lanes: 0 lfo1 with lfoDepth and lfo1Smooth, 1 lfo2 with lfoDepth and
// lfo2Smooth, 2 wanderLfo with wanderDepth and wanderSmooth, 3 idle. Each lane
// runs sinlfo_f::process followed by onepole_f::process: the clamp, the depth
// product, the rotation's products and sums with their flushes, the smoothing
// with its flushes. The renormalisation, once every renormPeriod + 2 steps of
// an oscillator, is done by the oscillator object itself between two steps.
class OscillatorBank {
public:
    explicit OscillatorBank(LateLaneState& m) : model(m) { load(); }
    ~OscillatorBank() { store(); }
    OscillatorBank(const OscillatorBank&) = delete;
    OscillatorBank& operator=(const OscillatorBank&) = delete;

    // Steps all three count times; out[n] gets the smoothed outputs (e, l, g),
    // and each(n, out[n]) runs right after step n. The steps form one chain
    // of dependent operations; work on each step's output that feeds nothing
    // back (each) runs in the same loop, so the processor overlaps it with
    // the following steps instead of waiting on the chain alone.
    template <class Each>
    void run(__m128* out, long count, Each each)
    {
        long n = 0;
        while (n < count) {
            long plain = count - n;
            for (const sinlfo_f* o : oscillators())
                plain = std::min(plain, o->stepsBeforeRenormalising());
            {
                // The steps on a copy in local variables, which stay in
                // registers: as members the recursions would pass through
                // memory at every step, since the stores `each` makes
                // could, as far as the compiler can tell, change them.
                Lanes local = lanes;
                for (long i = n; i < n + plain; ++i) {
                    out[i] = local.step();
                    each(i, out[i]);
                }
                lanes = local;
            }
            for (sinlfo_f* o : oscillators())
                o->counter += plain;
            n += plain;
            if (n < count) {
                // A step in which at least one oscillator renormalises.
                out[n] = lanes.step();
                each(n, out[n]);
                ++n;
                store();
                for (sinlfo_f* o : oscillators())
                    o->countStep();
                load();
            }
        }
    }

private:
    std::array<sinlfo_f*, 3> oscillators() { return {&model.lfo1, &model.lfo2, &model.wanderLfo}; }

    // The three oscillators and their smoothing, one per lane.
    struct Lanes {
        __m128 re, im, cosw, sinw, depth, pole, direct, feed, state;

        [[gnu::always_inline]] inline __m128 step()
        {
            const __m128 o = oscillatorStep(re, im, cosw, sinw, depth);
            return onepoleStep(pole, direct, feed, state, o);
        }
    };

    void load()
    {
        const LateLaneState& m = model;
        auto& [re, im, cosw, sinw, depth, pole, direct, feed, state] = lanes;
        re = _mm_setr_ps(m.lfo1.re, m.lfo2.re, m.wanderLfo.re, 0.0f);
        im = _mm_setr_ps(m.lfo1.im, m.lfo2.im, m.wanderLfo.im, 0.0f);
        cosw = _mm_setr_ps(m.lfo1.cosw, m.lfo2.cosw, m.wanderLfo.cosw, 0.0f);
        sinw = _mm_setr_ps(m.lfo1.sinw, m.lfo2.sinw, m.wanderLfo.sinw, 0.0f);
        depth = _mm_setr_ps(m.lfoDepth, m.lfoDepth, m.wanderDepth, 0.0f);
        pole = _mm_setr_ps(m.lfo1Smooth.pole, m.lfo2Smooth.pole, m.wanderSmooth.pole, 0.0f);
        direct = _mm_setr_ps(m.lfo1Smooth.direct, m.lfo2Smooth.direct, m.wanderSmooth.direct, 0.0f);
        feed = _mm_setr_ps(m.lfo1Smooth.feed, m.lfo2Smooth.feed, m.wanderSmooth.feed, 0.0f);
        state = _mm_setr_ps(m.lfo1Smooth.state, m.lfo2Smooth.state, m.wanderSmooth.state, 0.0f);
    }

    void store()
    {
        alignas(16) float v[3][4];
        _mm_store_ps(v[0], lanes.re);
        _mm_store_ps(v[1], lanes.im);
        _mm_store_ps(v[2], lanes.state);
        sinlfo_f* o[3] = {&model.lfo1, &model.lfo2, &model.wanderLfo};
        onepole_f* s[3] = {&model.lfo1Smooth, &model.lfo2Smooth, &model.wanderSmooth};
        for (int k = 0; k < 3; ++k) {
            o[k]->re = v[0][k];
            o[k]->im = v[1][k];
            s[k]->state = v[2][k];
        }
    }

    LateLaneState& model;
    Lanes lanes;
};


// The oscillators and every read offset of the chunk at both depths; in the
// same loop the DC blockers on the chunk's input, into io. The blockers
// neither feed nor hear the oscillators, and their short recursion overlaps
// the oscillators' longer one instead of taking a loop of its own.
[[gnu::noinline]] void lateModulation(LateLaneState& model, __m128* smoothed, ChunkOffsets& diff, ChunkOffsets& line,
                                      const float* inL, const float* inR, float (*io)[2], long n, float diffDepth,
                                      float lineDepth)
{
    OffsetMaker diffOffsets(diffDepth);
    OffsetMaker lineOffsets(lineDepth);
    {
        OscillatorBank oscillators(model);
        DcBlockerPair blockers(model.dcL, model.dcR);
        oscillators.run(smoothed, n, [&](long i, __m128 out) {
            const __m128 mods = modulationValues(out);
            diffOffsets.make(mods, diff.at[i]);
            lineOffsets.make(mods, line.at[i]);
            storePair(io[i], blockers.process(_mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i))));
        });
    }
    OffsetMaker::fillRows(diff, n);
    OffsetMaker::fillRows(line, n);
    const ModulationRange range = ModulationRange::of(smoothed, n);
    diffOffsets.bound(diff, range);
    lineOffsets.bound(line, range);
}

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
