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

// The whole offsets of each modulation value over a chunk, lowest and highest.
struct WholeBounds {
    long lowest[4];
    long highest[4];
};

// Every read offset of a chunk at one depth: sample by sample (at), the
// whole offsets again as one row per modulation value, and their range.
struct ChunkOffsets {
    Offsets4 at[kChunk];
    alignas(32) std::int32_t wholeByLane[4][kChunk];
    WholeBounds bounds;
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
    // modulation values give it.
    void bound(ChunkOffsets& c, __m128 lowestMods, __m128 highestMods) const
    {
        alignas(16) float low[4];
        alignas(16) float high[4];
        _mm_store_ps(low, lowestMods);
        _mm_store_ps(high, highestMods);
        const float depth = _mm_cvtss_f32(depth4);
        for (int m = 0; m < 4; ++m) {
            c.bounds.lowest[m] = modulatedOffset(depth, low[m]).whole;
            c.bounds.highest[m] = modulatedOffset(depth, high[m]).whole;
        }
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

// The modulation values (1 - e, 1 + l, 1 + e, 1 - l) from the smoothed
// oscillator outputs (e, l, g, -): 1 + x and 1 - x as the scalar loop forms
// them, each lane taking the one it needs.
inline __m128 modulationValues(__m128 smoothed)
{
    const __m128 el = _mm_shuffle_ps(smoothed, smoothed, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 plus = _mm_add_ps(one, el);
    const __m128 minus = _mm_sub_ps(one, el);
    const __m128 takeMinus = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, -1));
    return _mm_or_ps(_mm_and_ps(takeMinus, minus), _mm_andnot_ps(takeMinus, plus));
}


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
    __m128 lowest = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 highest = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    {
        OscillatorBank oscillators(model);
        DcBlockerPair blockers(model.dcL, model.dcR);
        oscillators.run(smoothed, n, [&](long i, __m128 out) {
            const __m128 mods = modulationValues(out);
            lowest = _mm_min_ps(lowest, mods);
            highest = _mm_max_ps(highest, mods);
            diffOffsets.make(mods, diff.at[i]);
            lineOffsets.make(mods, line.at[i]);
            storePair(io[i], blockers.process(_mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i))));
        });
    }
    OffsetMaker::fillRows(diff, n);
    OffsetMaker::fillRows(line, n);
    diffOffsets.bound(diff, lowest, highest);
    lineOffsets.bound(line, lowest, highest);
}

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
