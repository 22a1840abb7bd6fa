// The body of the late reverb's lane-parallel loop, compiled once per
// instruction set: fdnrev2_lanes.cpp (SSE2), fdnrev2_lanes_avx2.cpp and
// fdnrev2_lanes_avx512.cpp (the same source with AVX2 or AVX-512
// encodings). Each includes the headers first and then this file inside
// namespace HALLVERB_LANES_ISA; everything else here has internal linkage, so
// the compilations never share a definition.
//
// The scalar loop (fdnrev2.cpp) runs every stage of one sample before the
// next sample. Here the stages run one after another over a chunk of samples
// instead: the oscillators for the whole chunk (with the DC blockers, which
// are independent of them, in the same loop), then the
// diffusers (a left/right pair of positions at a time; in the AVX2 build four
// positions at once, each a sample behind the one before), then the feedback
// network (in blocks of samples where its reads allow, network_blocks.inl;
// else sample by sample, in the AVX2 build all eight lines in one register,
// read with gathers), then the wander stage and the output mix. Every stage is causal and feeds
// only later stages (the network's feedback stays inside its own stage), so
// each value is computed from the same inputs as in the scalar loop; running
// a stage over many samples keeps its state in registers.
//
// Inside the stages, the banks below run independent filters, lines and
// oscillators side by side, one per lane, each lane doing the scalar step's
// operations in the scalar step's order (lanes.h). The objects of the model
// stay the record: the banks load their state at the start of a chunk and
// write it back at its end.

// The per-sample steps are small and called from one place each; GCC would
// otherwise keep some of them out of line and pass their state through
// memory on every sample.
#define HALLVERB_STEP [[gnu::always_inline]] inline

namespace hallverb {

namespace {

using namespace lanes;

constexpr long kChunk = 256;

#include "hallverb/pair_banks.inl"
#include "hallverb/block_lanes.inl"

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
    explicit OscillatorBank(fdnrev2_f& m) : model(m) { load(); }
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

        HALLVERB_STEP __m128 step()
        {
            const __m128 limited = _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), im));
            const __m128 o = _mm_mul_ps(limited, depth);
            const __m128 nextRe = flush4(_mm_sub_ps(_mm_mul_ps(re, cosw), _mm_mul_ps(sinw, im)));
            const __m128 nextIm = flush4(_mm_add_ps(_mm_mul_ps(re, sinw), _mm_mul_ps(cosw, im)));
            re = nextRe;
            im = nextIm;
            const __m128 y = flush4(_mm_add_ps(_mm_mul_ps(direct, o), state));
            state = flush4(_mm_add_ps(_mm_mul_ps(pole, y), _mm_mul_ps(feed, o)));
            return y;
        }
    };

    void load()
    {
        const fdnrev2_f& m = model;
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

    fdnrev2_f& model;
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

// ------------------------------------------------------- line addressing

// Samples for which neither the read nor the write index of a modulated line
// wraps around; within them only the interpolated read, which lands up to the
// modulation range behind the read index, still needs readModulatedAt's wrap.
template <class Line>
long runWithoutIndexWrap(const Line& line, long readIndex, long writeIndex)
{
    return std::min(line.size - readIndex, line.size - writeIndex);
}

// The read positions of readModulatedAt, wrap rules included.
struct ReadPair {
    long p;
    long q;
};

inline ReadPair wrappedRead(long readIndex, long whole, long size)
{
    long p = readIndex - whole;
    if (p < 0)
        p += size;
    long q = p - 1;
    if (p <= 0)
        q += size;
    return {p, q};
}

// An index moved on by at most the room before its wrap-around.
inline long wrappedAdvance(long index, long steps, long size)
{
    index += steps;
    return index >= size ? index - size : index;
}





// --------------------------------------------------------- diffuser pairs

// Lanes: 0 diffL[i], 1 diffR[i] (2 and 3 idle). The two chains are
// independent, so position i of both runs side by side over the chunk, each
// lane doing allpassm_f::processAt: the interpolated read with its flush, the
// write of y x decay + x and the output y - decay x w. io holds the chunk's
// left and right samples, interleaved, and is replaced by the outputs.
class DiffuserPair {
public:
    DiffuserPair(allpassm_f& left, allpassm_f& right, int firstModLane)
        : l(left), r(right), lane(firstModLane),
          decay(pairOf(left.decay, right.decay)),
          last(pairOf(left.lastOut, right.lastOut))
    {
    }

    void run(const Offsets4* at, float (*io)[2], long count)
    {
        long readL = l.readIndex, writeL = l.writeIndex;
        long readR = r.readIndex, writeR = r.writeIndex;
        long n = 0;
        while (n < count) {
            const long run = std::min({count - n, runWithoutIndexWrap(l, readL, writeL),
                                       runWithoutIndexWrap(r, readR, writeR)});
#if defined(HALLVERB_LANES_BODY_AVX2)
            if (gathers)
                runGathered(at + n, io + n, run, readL, readR, l.buffer + writeL, r.buffer + writeR);
            else
#endif
                for (long i = 0; i < run; ++i) {
                    const Offsets4& o = at[n + i];
                    const ReadPair left = wrappedRead(readL + i, o.whole[lane], l.size);
                    const ReadPair right = wrappedRead(readR + i, o.whole[lane + 1], r.size);
                    step(l.buffer + left.p, l.buffer + left.q, r.buffer + right.p, r.buffer + right.q, o, io[n + i],
                         l.buffer + writeL + i, r.buffer + writeR + i);
                }
            readL = wrappedAdvance(readL, run, l.size);
            writeL = wrappedAdvance(writeL, run, l.size);
            readR = wrappedAdvance(readR, run, r.size);
            writeR = wrappedAdvance(writeR, run, r.size);
            n += run;
        }
        l.readIndex = readL;
        l.writeIndex = writeL;
        r.readIndex = readR;
        r.writeIndex = writeR;
        alignas(16) float v[4];
        _mm_store_ps(v, last);
        l.lastOut = v[0];
        r.lastOut = v[1];
    }

private:
#if defined(HALLVERB_LANES_BODY_AVX2)
    // Both reads as gathers from the lower of the two buffers, positions
    // worked out on both lanes at once with readModulatedAt's wrap rules (the
    // idle lanes read that buffer's first sample). Only when both buffers
    // lie within 2^31 floats of it.
    bool reachableFromOneBase() const
    {
        const float* lowest = std::min<const float*>(l.buffer, r.buffer);
        return l.buffer - lowest + l.size < (1L << 31) - 1 && r.buffer - lowest + r.size < (1L << 31) - 1;
    }

    void runGathered(const Offsets4* at, float (*io)[2], long count, long readL, long readR, float* toL, float* toR)
    {
        const float* const base = std::min<const float*>(l.buffer, r.buffer);
        const __m128i offsets = _mm_setr_epi32(static_cast<int>(l.buffer - base), static_cast<int>(r.buffer - base), 0, 0);
        const __m128i sizes = _mm_setr_epi32(static_cast<int>(l.size), static_cast<int>(r.size), 0, 0);
        const __m128i zero = _mm_setzero_si128();
        __m128i reads = _mm_setr_epi32(static_cast<int>(readL), static_cast<int>(readR), 0, 0);
        for (long i = 0; i < count; ++i) {
            const Offsets4& o = at[i];
            const __m128i whole = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o.whole + lane));  // idle lanes 0
            __m128i p = _mm_sub_epi32(reads, whole);
            p = _mm_add_epi32(p, _mm_and_si128(sizes, _mm_cmpgt_epi32(zero, p)));
            __m128i q = _mm_sub_epi32(p, _mm_setr_epi32(1, 1, 0, 0));
            q = _mm_add_epi32(q, _mm_and_si128(sizes, _mm_cmpgt_epi32(zero, q)));
            const __m128 atP = _mm_i32gather_ps(base, _mm_add_epi32(offsets, p), 4);
            const __m128 atQ = _mm_i32gather_ps(base, _mm_add_epi32(offsets, q), 4);
            interpolateAndWrite(atP, atQ, o, io[i], toL + i, toR + i);
            reads = _mm_add_epi32(reads, _mm_setr_epi32(1, 1, 0, 0));
        }
    }

#endif

    HALLVERB_STEP void step(const float* pL, const float* qL, const float* pR, const float* qR, const Offsets4& o, float* io,
              float* toL, float* toR)
    {
        const __m128 atP = _mm_unpacklo_ps(_mm_load_ss(pL), _mm_load_ss(pR));
        const __m128 atQ = _mm_unpacklo_ps(_mm_load_ss(qL), _mm_load_ss(qR));
        interpolateAndWrite(atP, atQ, o, io, toL, toR);
    }

    // allpassm_f::processAt on both lanes from the two samples read.
    HALLVERB_STEP void interpolateAndWrite(__m128 atP, __m128 atQ, const Offsets4& o, float* io, float* toL, float* toR)
    {
        const __m128 eta = loadPair(o.eta + lane);
        const __m128 y = flush4(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(atP, last), eta), atQ));
        last = y;
        const __m128 w = _mm_add_ps(_mm_mul_ps(y, decay), loadPair(io));
        _mm_store_ss(toL, w);
        _mm_store_ss(toR, _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1)));
        storePair(io, _mm_sub_ps(y, _mm_mul_ps(decay, w)));
    }

    allpassm_f& l;
    allpassm_f& r;
    int lane;
    __m128 decay;
    __m128 last;
#if defined(HALLVERB_LANES_BODY_AVX2)
    bool gathers = reachableFromOneBase();
#endif
};

#include "hallverb/line_blocks.inl"
#include "hallverb/diffuser_blocks.inl"

// ----------------------------------------------------------- section bank

// The eight lines' sections of one kind (all high shelves or all low
// shelves) as two groups of four lanes, lines 0-3 and 4-7. Each lane runs
// biquadsec_f::process with the same products and sums in the same order and
// the same flush; the state goes back to the sections at the end.
class SectionBank {
public:
    explicit SectionBank(biquadsec_f (&s)[fdnrev_f::kLines]) : sections(s)
    {
        for (int g = 0; g < 2; ++g) {
            const biquadsec_f* q = s + 4 * g;
            b0[g] = _mm_setr_ps(q[0].b0, q[1].b0, q[2].b0, q[3].b0);
            b1[g] = _mm_setr_ps(q[0].b1, q[1].b1, q[2].b1, q[3].b1);
            b2[g] = _mm_setr_ps(q[0].b2, q[1].b2, q[2].b2, q[3].b2);
            a1[g] = _mm_setr_ps(q[0].a1, q[1].a1, q[2].a1, q[3].a1);
            a2[g] = _mm_setr_ps(q[0].a2, q[1].a2, q[2].a2, q[3].a2);
            x1[g] = _mm_setr_ps(q[0].x1, q[1].x1, q[2].x1, q[3].x1);
            x2[g] = _mm_setr_ps(q[0].x2, q[1].x2, q[2].x2, q[3].x2);
            y1[g] = _mm_setr_ps(q[0].y1, q[1].y1, q[2].y1, q[3].y1);
            y2[g] = _mm_setr_ps(q[0].y2, q[1].y2, q[2].y2, q[3].y2);
        }
    }

    ~SectionBank()
    {
        for (int g = 0; g < 2; ++g) {
            alignas(16) float v[4][4];
            _mm_store_ps(v[0], x1[g]);
            _mm_store_ps(v[1], x2[g]);
            _mm_store_ps(v[2], y1[g]);
            _mm_store_ps(v[3], y2[g]);
            for (int lane = 0; lane < 4; ++lane) {
                biquadsec_f& q = sections[4 * g + lane];
                q.x1 = v[0][lane];
                q.x2 = v[1][lane];
                q.y1 = v[2][lane];
                q.y2 = v[3][lane];
            }
        }
    }

    SectionBank(const SectionBank&) = delete;
    SectionBank& operator=(const SectionBank&) = delete;

    HALLVERB_STEP __m128 process(int g, __m128 x)
    {
        __m128 t = _mm_mul_ps(b0[g], x);
        t = _mm_add_ps(t, _mm_mul_ps(b1[g], x1[g]));
        t = _mm_add_ps(t, _mm_mul_ps(b2[g], x2[g]));
        t = _mm_sub_ps(t, _mm_mul_ps(a1[g], y1[g]));
        t = _mm_sub_ps(t, _mm_mul_ps(a2[g], y2[g]));
        const __m128 y = flush4(t);
        x2[g] = x1[g];
        x1[g] = x;
        y2[g] = y1[g];
        y1[g] = y;
        return y;
    }

private:
    biquadsec_f (&sections)[fdnrev_f::kLines];
    __m128 b0[2], b1[2], b2[2], a1[2], a2[2];
    __m128 x1[2], x2[2], y1[2], y2[2];
};

// --------------------------------------------------------- network bank

// The feedback network, one sample at a time, on two groups of four lanes:
// lines 0-3 and 4-7. Per lane, line k's own chain as the scalar loop runs it:
// its previous output plus its share of the diffused input, high shelf, low
// shelf, loop allpass (allpassm_f::processAt); then the Hadamard butterfly,
// whose sums and differences are the scalar butterfly's, pair by pair; then
// the line itself (delaym_f::processAt). Lines read and write their own
// buffers only, so reading all eight before writing any changes nothing.
class NetworkBank {
public:
    explicit NetworkBank(fdnrev2_f& m) : model(m), highShelves(m.highShelf), lowShelves(m.lowShelf)
    {
        for (int k = 0; k < 8; ++k) {
            ring[k] = {m.loopAp[k].buffer, m.loopAp[k].size, m.loopAp[k].readIndex, m.loopAp[k].writeIndex};
            ring[8 + k] = {m.line[k].buffer, m.line[k].size, m.line[k].readIndex, m.line[k].writeIndex};
        }
        for (int g = 0; g < 2; ++g) {
            const int k = 4 * g;
            apLast[g] = _mm_setr_ps(m.loopAp[k].lastOut, m.loopAp[k + 1].lastOut, m.loopAp[k + 2].lastOut,
                                    m.loopAp[k + 3].lastOut);
            apDecay[g] = _mm_setr_ps(m.loopAp[k].decay, m.loopAp[k + 1].decay, m.loopAp[k + 2].decay,
                                     m.loopAp[k + 3].decay);
            lineLast[g] = _mm_setr_ps(m.line[k].lastOut, m.line[k + 1].lastOut, m.line[k + 2].lastOut,
                                      m.line[k + 3].lastOut);
            lineGain[g] = _mm_setr_ps(m.line[k].gain, m.line[k + 1].gain, m.line[k + 2].gain, m.line[k + 3].gain);
        }
    }

    ~NetworkBank()
    {
        alignas(16) float v[4][4];
        for (int g = 0; g < 2; ++g) {
            _mm_store_ps(v[0] + 0, apLast[g]);
            _mm_store_ps(v[1] + 0, lineLast[g]);
            for (int lane = 0; lane < 4; ++lane) {
                model.loopAp[4 * g + lane].lastOut = v[0][lane];
                model.line[4 * g + lane].lastOut = v[1][lane];
            }
        }
        for (int k = 0; k < 8; ++k) {
            model.loopAp[k].readIndex = ring[k].read;
            model.loopAp[k].writeIndex = ring[k].write;
            model.line[k].readIndex = ring[8 + k].read;
            model.line[k].writeIndex = ring[8 + k].write;
        }
    }

    NetworkBank(const NetworkBank&) = delete;
    NetworkBank& operator=(const NetworkBank&) = delete;

    // diffused: the chunk's diffused left and right inputs; rows receives the
    // eight mixed values of each sample.
    void run(const Offsets4* at, const float (*diffused)[2], __m128 (*rows)[2], long count)
    {
        long n = 0;
        while (n < count) {
            long run = count - n;
            for (const Ring& r : ring)
                run = std::min(run, runWithoutIndexWrap(r, r.read, r.write));
            for (long i = 0; i < run; ++i)
                step(Address{ring, i}, at[n + i], diffused[n + i], rows[n + i]);
            for (Ring& r : ring) {
                r.read = wrappedAdvance(r.read, run, r.size);
                r.write = wrappedAdvance(r.write, run, r.size);
            }
            n += run;
        }
    }

private:
    // Index state of one modulated line (allpass or delay).
    struct Ring {
        float* buffer;
        long size;
        long read;
        long write;
    };

    // Where the lines read and write i samples into a run without index wrap.
    struct Address {
        const Ring (&r)[16];
        long i;
        ReadPair read(int k, std::int32_t whole) const { return wrappedRead(r[k].read + i, whole, r[k].size); }
        float* write(int k) const { return r[k].buffer + r[k].write + i; }
    };

    // Interpolated reads of four lines (ring indices first .. first + 3),
    // each with the offset of its own modulation value.
    HALLVERB_STEP static __m128 readFour(const Address& a, int first, const std::int32_t (&whole)[4], const int (&mod)[4],
                           __m128 eta, __m128& last)
    {
        const float* const b0 = a.r[first].buffer;
        const float* const b1 = a.r[first + 1].buffer;
        const float* const b2 = a.r[first + 2].buffer;
        const float* const b3 = a.r[first + 3].buffer;
        const ReadPair r0 = a.read(first, whole[mod[0]]);
        const ReadPair r1 = a.read(first + 1, whole[mod[1]]);
        const ReadPair r2 = a.read(first + 2, whole[mod[2]]);
        const ReadPair r3 = a.read(first + 3, whole[mod[3]]);
        const __m128 atP = gather4(b0 + r0.p, b1 + r1.p, b2 + r2.p, b3 + r3.p);
        const __m128 atQ = gather4(b0 + r0.q, b1 + r1.q, b2 + r2.q, b3 + r3.q);
        const __m128 y = flush4(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(atP, last), eta), atQ));
        last = y;
        return y;
    }

    HALLVERB_STEP static void writeFour(const Address& a, int first, __m128 v)
    {
        scatter4(v, a.write(first), a.write(first + 1), a.write(first + 2), a.write(first + 3));
    }

    // Lines 0-3 take the left input, 4-7 the right, with signs + + - -.
    static __m128 feed(__m128 lastOut, __m128 input)
    {
        return _mm_shuffle_ps(_mm_add_ps(lastOut, input), _mm_sub_ps(lastOut, input), _MM_SHUFFLE(3, 2, 1, 0));
    }

    // Spans 1 and 2 of the butterfly within four lanes.
    static __m128 butterflyWithinFour(__m128 v)
    {
        const __m128 even = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 odd = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 span1 = _mm_unpacklo_ps(_mm_add_ps(even, odd), _mm_sub_ps(even, odd));
        const __m128 low = _mm_movelh_ps(span1, span1);
        const __m128 high = _mm_movehl_ps(span1, span1);
        return _mm_movelh_ps(_mm_add_ps(low, high), _mm_sub_ps(low, high));
    }

    HALLVERB_STEP void step(const Address& a, const Offsets4& o, const float (&diffused)[2], __m128 (&row)[2])
    {
        // Modulation value of each loop allpass and each line, as lanes of
        // Offsets4 (fdnrev_f::loopAllpassModulation, lineModulation).
        static constexpr int apMod[2][4] = {{kPlusE, kMinusE, kPlusE, kMinusE}, {kMinusL, kPlusL, kMinusL, kPlusL}};
        static constexpr int lineMod[2][4] = {{kPlusL, kPlusE, kMinusL, kMinusE}, {kMinusE, kPlusL, kMinusE, kPlusL}};
        const __m128 eta4 = _mm_load_ps(o.eta);
        const __m128 apEta[2] = {_mm_shuffle_ps(eta4, eta4, _MM_SHUFFLE(0, 2, 0, 2)),
                                 _mm_shuffle_ps(eta4, eta4, _MM_SHUFFLE(1, 3, 1, 3))};
        const __m128 lineEta[2] = {_mm_shuffle_ps(eta4, eta4, _MM_SHUFFLE(0, 3, 2, 1)),
                                   _mm_shuffle_ps(eta4, eta4, _MM_SHUFFLE(1, 0, 1, 0))};

        __m128 v[2] = {feed(lineLast[0], _mm_set1_ps(diffused[0])), feed(lineLast[1], _mm_set1_ps(diffused[1]))};
        for (int g = 0; g < 2; ++g) {
            const __m128 x = lowShelves.process(g, highShelves.process(g, v[g]));
            const __m128 y = readFour(a, 4 * g, o.whole, apMod[g], apEta[g], apLast[g]);
            const __m128 w = _mm_add_ps(_mm_mul_ps(y, apDecay[g]), x);
            writeFour(a, 4 * g, w);
            v[g] = _mm_sub_ps(y, _mm_mul_ps(apDecay[g], w));
        }

        const __m128 low = butterflyWithinFour(v[0]);
        const __m128 high = butterflyWithinFour(v[1]);
        row[0] = _mm_add_ps(low, high);
        row[1] = _mm_sub_ps(low, high);

        for (int g = 0; g < 2; ++g) {
            readFour(a, 8 + 4 * g, o.whole, lineMod[g], lineEta[g], lineLast[g]);
            writeFour(a, 8 + 4 * g, _mm_mul_ps(row[g], lineGain[g]));
        }
    }

    fdnrev2_f& model;
    SectionBank highShelves;
    SectionBank lowShelves;
    Ring ring[16];  // loop allpasses 0-7, then lines 0-7
    __m128 apLast[2], apDecay[2], lineLast[2], lineGain[2];
};

#if defined(HALLVERB_LANES_BODY_AVX2)
// ------------------------------------------------- eight-lane network bank

template <class Line>
std::array<Line*, 8> pointersTo(Line (&l)[8])
{
    return {&l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6], &l[7]};
}

// Read and write positions of eight modulated lines (lane k: line k), and
// their buffers as offsets from the lowest one, for gathers.
struct Rings {
    // Whether eight lines' buffers all lie within 2^31 floats of the lowest,
    // so that gathers can address them from it.
    template <class Line>
    static bool reachable(const std::array<Line*, 8>& lines)
    {
        const float* lowest = lines[0]->buffer;
        for (const Line* l : lines)
            lowest = std::min<const float*>(lowest, l->buffer);
        for (const Line* l : lines) {
            if (l->buffer - lowest + l->size >= (1L << 31) - 1)
                return false;
        }
        return true;
    }

    float* base;
    float* buffer[8];
    alignas(32) std::int32_t offset[8];
    alignas(32) std::int32_t size[8];
    long read[8];
    long write[8];
    // The same as of the start of the current run, in the forms the
    // steps use.
    alignas(32) std::int32_t readAtStart[8];
    float* writeAtStart[8];

    template <class Line>
    explicit Rings(const std::array<Line*, 8>& lines)
    {
        base = lines[0]->buffer;
        for (const Line* l : lines)
            base = std::min(base, l->buffer);
        for (int k = 0; k < 8; ++k) {
            buffer[k] = lines[k]->buffer;
            offset[k] = static_cast<std::int32_t>(lines[k]->buffer - base);
            size[k] = static_cast<std::int32_t>(lines[k]->size);
            read[k] = lines[k]->readIndex;
            write[k] = lines[k]->writeIndex;
        }
        startRun();
    }

    void startRun()
    {
        for (int k = 0; k < 8; ++k) {
            readAtStart[k] = static_cast<std::int32_t>(read[k]);
            writeAtStart[k] = buffer[k] + write[k];
        }
    }

    template <class Line>
    void storeInto(const std::array<Line*, 8>& lines) const
    {
        for (int k = 0; k < 8; ++k) {
            lines[k]->readIndex = read[k];
            lines[k]->writeIndex = write[k];
        }
    }

    long runWithoutIndexWrap() const
    {
        long run = size[0];
        for (int k = 0; k < 8; ++k)
            run = std::min({run, size[k] - read[k], size[k] - write[k]});
        return run;
    }

    void advance(long steps)
    {
        for (int k = 0; k < 8; ++k) {
            read[k] = wrappedAdvance(read[k], steps, size[k]);
            write[k] = wrappedAdvance(write[k], steps, size[k]);
        }
        startRun();
    }

    // readModulatedAt's interpolated read on all eight lines, i samples
    // into a run: p = read - whole, wrapped up once if negative; q = p - 1,
    // wrapped up when p was 0 or less.
    HALLVERB_STEP __m256 interpolate(long i, __m256i whole, __m256 eta, __m256& last) const
    {
        const __m256i sizes = _mm256_load_si256(reinterpret_cast<const __m256i*>(size));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i reads = _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(readAtStart)),
                                               _mm256_set1_epi32(static_cast<int>(i)));
        __m256i p = _mm256_sub_epi32(reads, whole);
        p = _mm256_add_epi32(p, _mm256_and_si256(sizes, _mm256_cmpgt_epi32(zero, p)));
        __m256i q = _mm256_sub_epi32(p, _mm256_set1_epi32(1));
        q = _mm256_add_epi32(q, _mm256_and_si256(sizes, _mm256_cmpgt_epi32(zero, q)));
        const __m256i offsets = _mm256_load_si256(reinterpret_cast<const __m256i*>(offset));
        const __m256 atP = _mm256_i32gather_ps(base, _mm256_add_epi32(offsets, p), 4);
        const __m256 atQ = _mm256_i32gather_ps(base, _mm256_add_epi32(offsets, q), 4);
        const __m256 y = flushBlock(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(atP, last), eta), atQ));
        last = y;
        return y;
    }

    HALLVERB_STEP void writeAll(long i, __m256 v) const
    {
        alignas(32) float value[8];
        _mm256_store_ps(value, v);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            writeAtStart[k][i] = value[k];
    }
};

// Up to four diffuser positions of both chains at once, one sample apart:
// lanes 2g and 2g + 1 are diffL[first + g] and diffR[first + g], and at each
// step group g works on the sample g before group 0's, its input being what
// group g - 1 gave one step earlier. Every lane runs allpassm_f::processAt on
// its own line over its own samples in order, so each value is the one the
// positions give when run one after the other. The first and last samples of
// a chunk, where not every group has a sample inside it, are run by
// DiffuserPair. Lanes of missing groups repeat group 0 and write nothing.
class DiffuserSkew {
public:
    static bool fits(fdnrev2_f& m, int first, int groups) { return Rings::reachable(lanesOf(m, first, groups)); }

    DiffuserSkew(fdnrev2_f& m, int first, int groups) : model(m), first(first), groups(groups) {}

    // Needs at least `groups` samples.
    void run(const Offsets4* at, float (*io)[2], long count)
    {
        for (int g = 0; g + 1 < groups; ++g)
            pair(g).run(at, io, groups - 1 - g);
        runSkewed(at, io, count);
        for (int g = 1; g < groups; ++g)
            pair(g).run(at + count - g, io + count - g, g);
    }

private:
    static int modLane(int position) { return position % 2 == 0 ? kMinusE : kPlusE; }

    static std::array<allpassm_f*, 8> lanesOf(fdnrev2_f& m, int first, int groups)
    {
        std::array<allpassm_f*, 8> lines{};
        for (int g = 0; g < 4; ++g) {
            const int position = first + (g < groups ? g : 0);
            lines[2 * g] = &m.diffL[position];
            lines[2 * g + 1] = &m.diffR[position];
        }
        return lines;
    }

    DiffuserPair pair(int g) { return DiffuserPair(model.diffL[first + g], model.diffR[first + g], modLane(first + g)); }

    void runSkewed(const Offsets4* at, float (*io)[2], long count)
    {
        const std::array<allpassm_f*, 8> lines = lanesOf(model, first, groups);
        Rings ring(lines);
        alignas(32) float last[8], decay[8], fed[8];
        alignas(32) std::int32_t wholeSlot[8];
        for (int k = 0; k < 8; ++k) {
            const int g = k / 2;
            last[k] = lines[k]->lastOut;
            decay[k] = lines[k]->decay;
            // Offsets4 as eight 32-bit slots: whole at 0-3, eta at 4-7; group
            // g reads the sample g before.
            wholeSlot[k] = g < groups ? -8 * g + modLane(first + g) + k % 2 : modLane(first) + k % 2;
            // What each group feeds the next at the first step: the outputs
            // its DiffuserPair run left in io.
            fed[k] = g + 1 < groups ? io[groups - 2 - g][k % 2] : 0.0f;
        }
        const __m256i wholeAt = _mm256_load_si256(reinterpret_cast<const __m256i*>(wholeSlot));
        const __m256i etaAt = _mm256_add_epi32(wholeAt, _mm256_set1_epi32(4));
        const __m256i shiftUp = _mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5);
        const __m256 decay8 = _mm256_load_ps(decay);
        const int activeLanes = 2 * groups;
        __m256 previous = _mm256_load_ps(fed);
        __m256 last8 = _mm256_load_ps(last);

        long t = groups - 1;
        while (t < count) {
            const long run = std::min(count - t, ring.runWithoutIndexWrap());
            for (long i = 0; i < run; ++i, ++t) {
                const auto* slots = reinterpret_cast<const int*>(at + t);
                const __m256i whole = _mm256_i32gather_epi32(slots, wholeAt, 4);
                const __m256 eta = _mm256_i32gather_ps(reinterpret_cast<const float*>(slots), etaAt, 4);
                const __m256 y = ring.interpolate(i, whole, eta, last8);
                const __m256 input = _mm256_blend_ps(_mm256_permutevar8x32_ps(previous, shiftUp),
                                                     _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(io[t]))),
                                                     0x03);
                const __m256 w = _mm256_add_ps(_mm256_mul_ps(y, decay8), input);
                alignas(32) float written[8];
                _mm256_store_ps(written, w);
                for (int k = 0; k < activeLanes; ++k)
                    ring.writeAtStart[k][i] = written[k];
                previous = _mm256_sub_ps(y, _mm256_mul_ps(decay8, w));
                alignas(32) float out[8];
                _mm256_store_ps(out, previous);
                for (int g = 0; g < groups; ++g) {
                    io[t - g][0] = out[2 * g];
                    io[t - g][1] = out[2 * g + 1];
                }
            }
            ring.advance(run);
        }

        _mm256_store_ps(last, last8);
        for (int k = 0; k < activeLanes; ++k)
            lines[k]->lastOut = last[k];
        ring.storeInto(lines);
    }

    fdnrev2_f& model;
    int first;
    int groups;
};

// The NetworkBank's work with all eight lines in one register: lane k is line
// k's chain, doing the same steps as there (and so as the scalar loop). The
// interpolated reads of the eight lines are two gathers, their positions
// worked out on all lanes at once with readModulatedAt's wrap rules; gathers
// address from one base, so the bank runs only when every line's buffer lies
// within 2^31 floats of the lowest one (fits()), else NetworkBank does.
class NetworkBank8 {
public:
    static bool fits(fdnrev2_f& m)
    {
        return Rings::reachable(pointersTo(m.loopAp)) && Rings::reachable(pointersTo(m.line));
    }

    explicit NetworkBank8(fdnrev2_f& m)
        : model(m), allpasses(pointersTo(m.loopAp)), lines(pointersTo(m.line)), apRing(allpasses), lineRing(lines)
    {
        for (int k = 0; k < 8; ++k) {
            coefficient(b0[0], k) = m.highShelf[k].b0, coefficient(b0[1], k) = m.lowShelf[k].b0;
            coefficient(b1[0], k) = m.highShelf[k].b1, coefficient(b1[1], k) = m.lowShelf[k].b1;
            coefficient(b2[0], k) = m.highShelf[k].b2, coefficient(b2[1], k) = m.lowShelf[k].b2;
            coefficient(a1[0], k) = m.highShelf[k].a1, coefficient(a1[1], k) = m.lowShelf[k].a1;
            coefficient(a2[0], k) = m.highShelf[k].a2, coefficient(a2[1], k) = m.lowShelf[k].a2;
            coefficient(x1[0], k) = m.highShelf[k].x1, coefficient(x1[1], k) = m.lowShelf[k].x1;
            coefficient(x2[0], k) = m.highShelf[k].x2, coefficient(x2[1], k) = m.lowShelf[k].x2;
            coefficient(y1[0], k) = m.highShelf[k].y1, coefficient(y1[1], k) = m.lowShelf[k].y1;
            coefficient(y2[0], k) = m.highShelf[k].y2, coefficient(y2[1], k) = m.lowShelf[k].y2;
            coefficient(apLast, k) = m.loopAp[k].lastOut;
            coefficient(apDecay, k) = m.loopAp[k].decay;
            coefficient(lineLast, k) = m.line[k].lastOut;
            coefficient(lineGain, k) = m.line[k].gain;
        }
    }

    ~NetworkBank8()
    {
        for (int k = 0; k < 8; ++k) {
            m().highShelf[k].x1 = coefficient(x1[0], k), m().lowShelf[k].x1 = coefficient(x1[1], k);
            m().highShelf[k].x2 = coefficient(x2[0], k), m().lowShelf[k].x2 = coefficient(x2[1], k);
            m().highShelf[k].y1 = coefficient(y1[0], k), m().lowShelf[k].y1 = coefficient(y1[1], k);
            m().highShelf[k].y2 = coefficient(y2[0], k), m().lowShelf[k].y2 = coefficient(y2[1], k);
            m().loopAp[k].lastOut = coefficient(apLast, k);
            m().line[k].lastOut = coefficient(lineLast, k);
        }
        apRing.storeInto(allpasses);
        lineRing.storeInto(lines);
    }

    NetworkBank8(const NetworkBank8&) = delete;
    NetworkBank8& operator=(const NetworkBank8&) = delete;

    void run(const Offsets4* at, const float (*diffused)[2], __m128 (*rows)[2], long count)
    {
        long n = 0;
        while (n < count) {
            const long run = std::min({count - n, apRing.runWithoutIndexWrap(), lineRing.runWithoutIndexWrap()});
            State s{_mm256_load_ps(apLast), _mm256_load_ps(lineLast)};
            Shelf high{_mm256_load_ps(x1[0]), _mm256_load_ps(x2[0]), _mm256_load_ps(y1[0]), _mm256_load_ps(y2[0])};
            Shelf low{_mm256_load_ps(x1[1]), _mm256_load_ps(x2[1]), _mm256_load_ps(y1[1]), _mm256_load_ps(y2[1])};
            for (long i = 0; i < run; ++i)
                step(s, high, low, i, at[n + i], diffused[n + i], reinterpret_cast<float*>(rows[n + i]));
            _mm256_store_ps(apLast, s.apLast);
            _mm256_store_ps(lineLast, s.lineLast);
            high.store(x1[0], x2[0], y1[0], y2[0]);
            low.store(x1[1], x2[1], y1[1], y2[1]);
            apRing.advance(run);
            lineRing.advance(run);
            n += run;
        }
    }

private:
    static float& coefficient(float (&v)[8], int k) { return v[k]; }

    fdnrev2_f& m() { return model; }

    struct State {
        __m256 apLast;
        __m256 lineLast;
    };

    // One kind of the eight lines' sections (biquadsec_f::process per lane).
    struct Shelf {
        __m256 x1, x2, y1, y2;

        HALLVERB_STEP __m256 process(const NetworkBank8& bank, int kind, __m256 x)
        {
            __m256 t = _mm256_mul_ps(_mm256_load_ps(bank.b0[kind]), x);
            t = _mm256_add_ps(t, _mm256_mul_ps(_mm256_load_ps(bank.b1[kind]), x1));
            t = _mm256_add_ps(t, _mm256_mul_ps(_mm256_load_ps(bank.b2[kind]), x2));
            t = _mm256_sub_ps(t, _mm256_mul_ps(_mm256_load_ps(bank.a1[kind]), y1));
            t = _mm256_sub_ps(t, _mm256_mul_ps(_mm256_load_ps(bank.a2[kind]), y2));
            const __m256 y = flushBlock(t);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        void store(float* px1, float* px2, float* py1, float* py2) const
        {
            _mm256_store_ps(px1, x1);
            _mm256_store_ps(px2, x2);
            _mm256_store_ps(py1, y1);
            _mm256_store_ps(py2, y2);
        }
    };

    // Spans 1 and 2 of the butterfly within each group of four lanes (the
    // 128-bit halves), as NetworkBank::butterflyWithinFour; then span 4
    // across the halves.
    static __m256 hadamard8(__m256 v)
    {
        const __m256 even = _mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 odd = _mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 span1 = _mm256_unpacklo_ps(_mm256_add_ps(even, odd), _mm256_sub_ps(even, odd));
        const __m256 low = _mm256_shuffle_ps(span1, span1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 high = _mm256_shuffle_ps(span1, span1, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 span2 = _mm256_shuffle_ps(_mm256_add_ps(low, high), _mm256_sub_ps(low, high), _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 swapped = _mm256_permute2f128_ps(span2, span2, 0x01);
        return _mm256_permute2f128_ps(_mm256_add_ps(span2, swapped), _mm256_sub_ps(span2, swapped), 0x20);
    }

    HALLVERB_STEP void step(State& s, Shelf& high, Shelf& low, long i, const Offsets4& o, const float (&diffused)[2],
                            float* row)
    {
        // Lane k's modulation value, as lanes of Offsets4.
        const __m256i apMod = _mm256_setr_epi32(kPlusE, kMinusE, kPlusE, kMinusE, kMinusL, kPlusL, kMinusL, kPlusL);
        const __m256i lineMod = _mm256_setr_epi32(kPlusL, kPlusE, kMinusL, kMinusE, kMinusE, kPlusL, kMinusE, kPlusL);
        const __m256i whole4 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(o.whole)));
        const __m256 eta4 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(o.eta));

        // Lines 0-3 take the left input, 4-7 the right, signs + + - -.
        const __m256 input = _mm256_set_m128(_mm_set1_ps(diffused[1]), _mm_set1_ps(diffused[0]));
        const __m256 fed = _mm256_blend_ps(_mm256_add_ps(s.lineLast, input), _mm256_sub_ps(s.lineLast, input), 0xCC);
        const __m256 x = low.process(*this, 1, high.process(*this, 0, fed));

        const __m256 decay = _mm256_load_ps(apDecay);
        const __m256 y = apRing.interpolate(i, _mm256_permutevar8x32_epi32(whole4, apMod),
                                            _mm256_permutevar8x32_ps(eta4, apMod), s.apLast);
        const __m256 w = _mm256_add_ps(_mm256_mul_ps(y, decay), x);
        apRing.writeAll(i, w);
        const __m256 mixed = hadamard8(_mm256_sub_ps(y, _mm256_mul_ps(decay, w)));
        _mm256_storeu_ps(row, mixed);

        lineRing.interpolate(i, _mm256_permutevar8x32_epi32(whole4, lineMod), _mm256_permutevar8x32_ps(eta4, lineMod),
                             s.lineLast);
        lineRing.writeAll(i, _mm256_mul_ps(mixed, _mm256_load_ps(lineGain)));
    }

    fdnrev2_f& model;
    std::array<allpassm_f*, 8> allpasses;
    std::array<delaym_f*, 8> lines;
    Rings apRing;
    Rings lineRing;
    alignas(32) float b0[2][8], b1[2][8], b2[2][8], a1[2][8], a2[2][8];
    alignas(32) float x1[2][8], x2[2][8], y1[2][8], y2[2][8];
    alignas(32) float apLast[8], apDecay[8], lineLast[8], lineGain[8];
};
#endif  // HALLVERB_LANES_BODY_AVX2

#include "hallverb/network_blocks.inl"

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
// sections in series (pair_banks.inl): lanes 0 and 1 the high-passes on the
// sample the combs just gave, lanes 2 and 3 the low-passes kSeriesLag samples
// behind, the high-passed samples waiting in wet.
class WanderAndBands {
public:
    WanderAndBands(fdnrev2_f& m, const __m128 (*rows)[2], const __m128* smoothed, float (*wet)[2], long n)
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
    HALLVERB_STEP __m128 comb(long i)
    {
        const __m128 x = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(wanderSums(rows[i][0], rows[i][1])), _mm_set1_pd(0.2)));
        const float sweep = lane<2>(smoothed[i]);
        const __m128 gains = pairOf(sweep, -sweep);
        const __m128 y = flush4(_mm_add_ps(x, _mm_mul_ps(gains, pairOf(memoryL[atL], memoryR[atR]))));
        _mm_store_ss(memoryL + atL, x);
        _mm_store_ss(memoryR + atR, swapPair(x));
        atL = atL + 1 >= sizeL ? 0 : atL + 1;
        atR = atR + 1 >= sizeR ? 0 : atR + 1;
        return y;
    }

    template <bool AtEdge>
    HALLVERB_STEP void step(long k)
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

    fdnrev2_f& m;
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
[[gnu::noinline]] void lateWanderAndMix(fdnrev2_f& m, const __m128 (*rows)[2], const __m128* smoothed, const float* inL,
                       const float* inR, float* outL, float* outR, long count)
{
    alignas(16) float wet[kChunk][2];
    alignas(16) float dry[kChunk][2];
    WanderAndBands(m, rows, smoothed, wet, count).run();

    for (long i = 0; i < count; ++i) {
        dry[i][0] = inL[i];
        dry[i][1] = inR[i];
    }
    if (m.delayWetL.hasBuffer())
        delayChannel(m.delayWetL, wet, 0, count);
    if (m.delayWetR.hasBuffer())
        delayChannel(m.delayWetR, wet, 1, count);
    if (m.delayDryL.hasBuffer())
        delayChannel(m.delayDryL, dry, 0, count);
    if (m.delayDryR.hasBuffer())
        delayChannel(m.delayDryR, dry, 1, count);

    // Four samples of each side at a time: lanes are samples here, each
    // doing mixChannel and the flush for its side.
    const __m128 dryGain = _mm_set1_ps(m.dryr);
    const __m128 direct = _mm_set1_ps(m.wet1);
    const __m128 crossed = _mm_set1_ps(m.wet2);
    long i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 dryL, dryR, wetL, wetR;
        splitFourPairs(dry + i, dryL, dryR);
        splitFourPairs(wet + i, wetL, wetR);
        const __m128 mixedL = _mm_add_ps(_mm_mul_ps(direct, wetL), _mm_mul_ps(crossed, wetR));
        const __m128 mixedR = _mm_add_ps(_mm_mul_ps(direct, wetR), _mm_mul_ps(crossed, wetL));
        _mm_storeu_ps(outL + i, flush4(_mm_add_ps(_mm_mul_ps(dryL, dryGain), mixedL)));
        _mm_storeu_ps(outR + i, flush4(_mm_add_ps(_mm_mul_ps(dryR, dryGain), mixedR)));
    }
    for (; i < count; ++i) {
        outL[i] = flushToZero(m.mixChannel(dry[i][0], wet[i][0], wet[i][1]));
        outR[i] = flushToZero(m.mixChannel(dry[i][1], wet[i][1], wet[i][0]));
    }
}

// ------------------------------------------------------------ the chunk loop

// The stages of one chunk. Each is kept out of line: once per chunk the call
// costs nothing, and profiles then show what every stage takes.

// The oscillators and every read offset of the chunk at both depths; in the
// same loop the DC blockers on the chunk's input, into io. The blockers
// neither feed nor hear the oscillators, and their short recursion overlaps
// the oscillators' longer one instead of taking a loop of its own.
[[gnu::noinline]] void lateModulation(fdnrev2_f& model, __m128* smoothed, ChunkOffsets& diff, ChunkOffsets& line,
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

// The two diffuser chains on the DC blockers' output in io: in blocks where
// the diffusers' reads allow (DiffuserBlocks::fits), else position by
// position.
[[gnu::noinline]] void lateDiffusion(fdnrev2_f& model, const ChunkOffsets& diff, float (*io)[2], long n)
{
    const Offsets4* const diffAt = diff.at;
    if (DiffuserBlocks::fits(model, diff.bounds)) {
        const long blocks = n / kBlock;
        DiffuserBlocks(model).run(diff.wholeByLane, diffAt, io, blocks);
        // The samples after the last whole block, position by position.
        const long done = blocks * kBlock;
        if (done < n) {
            for (int k = 0; k < fdnrev2_f::kDiffusers; ++k)
                DiffuserPair(model.diffL[k], model.diffR[k], k % 2 == 0 ? kMinusE : kPlusE)
                    .run(diffAt + done, io + done, n - done);
        }
        return;
    }
#if defined(HALLVERB_LANES_BODY_AVX2)
    // Positions 0-3, 4-7 and 8-9, each set in one pass.
    constexpr int kSkewGroups = 4;
    if (n >= kSkewGroups) {
        for (int first = 0; first < fdnrev2_f::kDiffusers; first += kSkewGroups) {
            const int groups = std::min(kSkewGroups, fdnrev2_f::kDiffusers - first);
            if (DiffuserSkew::fits(model, first, groups)) {
                DiffuserSkew(model, first, groups).run(diffAt, io, n);
            } else {
                for (int k = first; k < first + groups; ++k)
                    DiffuserPair(model.diffL[k], model.diffR[k], k % 2 == 0 ? kMinusE : kPlusE).run(diffAt, io, n);
            }
        }
        return;
    }
#endif
    for (int k = 0; k < fdnrev2_f::kDiffusers; ++k) {
        DiffuserPair pair(model.diffL[k], model.diffR[k], k % 2 == 0 ? kMinusE : kPlusE);
        pair.run(diffAt, io, n);
    }
}

// The feedback network: in blocks where its reads allow
// (NetworkBlocks::fits), else sample by sample.
[[gnu::noinline]] void lateNetwork(fdnrev2_f& model, const ChunkOffsets& line, const float (*io)[2],
                                   __m128 (*rows)[2], long n)
{
    long done = 0;
    if (NetworkBlocks::fits(model, line.bounds)) {
        const long blocks = n / kBlock;
        NetworkBlocks(model).run(line.wholeByLane, line.at, io, rows, blocks);
        done = blocks * kBlock;
        if (done == n)
            return;
    }
#if defined(HALLVERB_LANES_BODY_AVX2)
    if (done == 0 && NetworkBank8::fits(model)) {
        NetworkBank8 network(model);
        network.run(line.at, io, rows, n);
        return;
    }
#endif
    NetworkBank network(model);
    network.run(line.at + done, io + done, rows + done, n - done);
}

}  // namespace


namespace HALLVERB_LANES_ISA {

void runLateLanes(fdnrev2_f& model, const float* inL, const float* inR, float* outL, float* outR, long count,
                  float diffDepth, float lineDepth)
{
    alignas(16) __m128 smoothed[kChunk];
    ChunkOffsets diff;
    ChunkOffsets line;
    alignas(16) float io[kChunk][2];
    alignas(16) __m128 rows[kChunk][2];

    for (long start = 0; start < count; start += kChunk) {
        const long n = std::min(kChunk, count - start);
        lateModulation(model, smoothed, diff, line, inL + start, inR + start, io, n, diffDepth, lineDepth);
        lateDiffusion(model, diff, io, n);
        lateNetwork(model, line, io, rows, n);
        lateWanderAndMix(model, rows, smoothed, inL + start, inR + start, outL + start, outR + start, n);
    }
}

}  // namespace HALLVERB_LANES_ISA

}  // namespace hallverb

