// The late reverb's lane body, third stage: the feedback network (shelves,
// loop allpasses, Hadamard mix, lines). NetworkBlocks where every read lies a
// block behind the writes, else NetworkBank8 (eight-lane builds, gathers) or
// NetworkBank sample by sample; each lane is one line's chain as the scalar
// loop runs it.
#pragma once

#include "hallverb/kernel_path.h"
#include "hallverb/lane_blocks.h"
#include "hallverb/lane_banks.h"
#include "hallverb/late_lines.h"
#include "hallverb/late_modulation.h"

#include <algorithm>
#include <array>

namespace hallverb::HALLVERB_TARGET {

// Internal linkage: each lane translation unit has its own copy, which the
// compiler is free to inline whole.
namespace {

// Spans 1 and 2 of the butterfly within four lanes.
[[gnu::always_inline]] inline __m128 butterflyWithinFour(__m128 v)
{
    const __m128 even = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 span1 = _mm_unpacklo_ps(_mm_add_ps(even, odd), _mm_sub_ps(even, odd));
    const __m128 low = _mm_movelh_ps(span1, span1);
    const __m128 high = _mm_movehl_ps(span1, span1);
    return _mm_movelh_ps(_mm_add_ps(low, high), _mm_sub_ps(low, high));
}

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

    [[gnu::always_inline]] inline __m128 process(int g, __m128 x)
    {
        return sectionStep(b0[g], b1[g], b2[g], a1[g], a2[g], x1[g], x2[g], y1[g], y2[g], x);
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
    explicit NetworkBank(LateLaneState& m) : model(m), highShelves(m.highShelf), lowShelves(m.lowShelf)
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
    [[gnu::always_inline]] static __m128 readFour(const Address& a, int first, const std::int32_t (&whole)[4], const int (&mod)[4],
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
        return interpolatedRead(atP, atQ, eta, last);
    }

    [[gnu::always_inline]] static void writeFour(const Address& a, int first, __m128 v)
    {
        scatter4(v, a.write(first), a.write(first + 1), a.write(first + 2), a.write(first + 3));
    }

    // Lines 0-3 take the left input, 4-7 the right, with signs + + - -.
    static __m128 feed(__m128 lastOut, __m128 input)
    {
        return _mm_shuffle_ps(_mm_add_ps(lastOut, input), _mm_sub_ps(lastOut, input), _MM_SHUFFLE(3, 2, 1, 0));
    }


    [[gnu::always_inline]] inline void step(const Address& a, const Offsets4& o, const float (&diffused)[2], __m128 (&row)[2])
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
            __m128 w;
            v[g] = allpassOutput(y, apDecay[g], x, w);
            writeFour(a, 4 * g, w);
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

    LateLaneState& model;
    SectionBank highShelves;
    SectionBank lowShelves;
    Ring ring[16];  // loop allpasses 0-7, then lines 0-7
    __m128 apLast[2], apDecay[2], lineLast[2], lineGain[2];
};

#if defined(HALLVERB_TARGET_WIDE)
// The NetworkBank's work with all eight lines in one register: lane k is line
// k's chain, doing the same steps as there (and so as the scalar loop). The
// interpolated reads of the eight lines are two gathers, their positions
// worked out on all lanes at once with readModulatedAt's wrap rules; gathers
// address from one base, so the bank runs only when every line's buffer lies
// within 2^31 floats of the lowest one (fits()), else NetworkBank does.
class NetworkBank8 {
public:
    static bool fits(LateLaneState& m)
    {
        return Rings::reachable(pointersTo(m.loopAp)) && Rings::reachable(pointersTo(m.line));
    }

    explicit NetworkBank8(LateLaneState& m)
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

    LateLaneState& m() { return model; }

    struct State {
        __m256 apLast;
        __m256 lineLast;
    };

    // One kind of the eight lines' sections (biquadsec_f::process per lane).
    struct Shelf {
        __m256 x1, x2, y1, y2;

        [[gnu::always_inline]] inline __m256 process(const NetworkBank8& bank, int kind, __m256 x)
        {
            return sectionStep(_mm256_load_ps(bank.b0[kind]), _mm256_load_ps(bank.b1[kind]), _mm256_load_ps(bank.b2[kind]),
                               _mm256_load_ps(bank.a1[kind]), _mm256_load_ps(bank.a2[kind]), x1, x2, y1, y2, x);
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
    // 128-bit halves), as butterflyWithinFour; then span 4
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

    [[gnu::always_inline]] inline void step(State& s, Shelf& high, Shelf& low, long i, const Offsets4& o, const float (&diffused)[2],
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
        __m256 w;
        const __m256 mixed = hadamard8(allpassOutput(y, decay, x, w));
        apRing.writeAll(i, w);
        _mm256_storeu_ps(row, mixed);

        lineRing.interpolate(i, _mm256_permutevar8x32_epi32(whole4, lineMod), _mm256_permutevar8x32_ps(eta4, lineMod),
                             s.lineLast);
        lineRing.writeAll(i, _mm256_mul_ps(mixed, _mm256_load_ps(lineGain)));
    }

    LateLaneState& model;
    std::array<allpassm_f*, 8> allpasses;
    std::array<delaym_f*, 8> lines;
    Rings apRing;
    Rings lineRing;
    alignas(32) float b0[2][8], b1[2][8], b2[2][8], a1[2][8], a2[2][8];
    alignas(32) float x1[2][8], x2[2][8], y1[2][8], y2[2][8];
    alignas(32) float apLast[8], apDecay[8], lineLast[8], lineGain[8];
};
#endif  // HALLVERB_TARGET_WIDE

// ------------------------------------------------------- network blocks
//
// NetworkBlocks: the feedback network, kBlock samples at a time.
//
// The loop allpasses and the lines read far behind their writes, so where
// every read of a chunk lies kBlock or more samples back (LineBlocks::fits)
// a block runs as:
//
// 1. Reads of the eight allpasses and the eight lines in time blocks
//    (LineBlocks::readAt), transposed into line blocks: lane k of bank b is
//    line kBlock b + k (the AVX2 build has one bank of eight lanes, the SSE2
//    build two of four, lines 0-3 and 4-7).
// 2. The network sample by sample in line blocks, each lane line k's own
//    chain as the scalar loop runs it: its previous output plus its share
//    of the diffused input, high shelf, low shelf, loop allpass
//    (allpassm_f::processAt with the read of step 1); then the Hadamard
//    butterfly, whose sums and differences are the scalar butterfly's, pair
//    by pair; then the line (delaym_f::processAt: its interpolated read,
//    which becomes the next sample's output, and the value it writes).
// 3. What the allpasses and lines write, transposed back into time blocks
//    and stored.

constexpr int kNetworkBanks = fdnrev_f::kLines / kBlock;
static_assert(kNetworkBanks * kBlock == fdnrev_f::kLines, "the network's lines fill whole banks");

// The modulation value of each loop allpass (fdnrev_f::loopAllpassModulation)
// and of each line (lineModulation of fdnrev2.cpp), as lanes of Offsets4.
struct AllpassLanes {
    static constexpr int lane(int k)
    {
        constexpr int mod[fdnrev_f::kLines] = {kPlusE, kMinusE, kPlusE, kMinusE, kMinusL, kPlusL, kMinusL, kPlusL};
        return mod[k];
    }
};

struct LineLanes {
    static constexpr int lane(int k)
    {
        constexpr int mod[fdnrev_f::kLines] = {kPlusL, kPlusE, kMinusL, kMinusE, kMinusE, kPlusL, kMinusE, kPlusL};
        return mod[k];
    }
};

#if defined(HALLVERB_TARGET_WIDE)
// Lines 0-3 take the left input, 4-7 the right, signs + + - -.
[[gnu::always_inline]] inline void feedNetwork(const Block (&lastOut)[1], const float (&input)[2], Block (&fed)[1])
{
    const __m256 in = _mm256_set_m128(_mm_set1_ps(input[1]), _mm_set1_ps(input[0]));
    fed[0] = _mm256_blend_ps(_mm256_add_ps(lastOut[0], in), _mm256_sub_ps(lastOut[0], in), 0xCC);
}

// Spans 1 and 2 of the butterfly within each group of four lanes (the
// 128-bit halves), then span 4 across the halves.
[[gnu::always_inline]] inline void hadamardNetwork(Block (&v)[1])
{
    const __m256 even = _mm256_shuffle_ps(v[0], v[0], _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(v[0], v[0], _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 span1 = _mm256_unpacklo_ps(_mm256_add_ps(even, odd), _mm256_sub_ps(even, odd));
    const __m256 low = _mm256_shuffle_ps(span1, span1, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 high = _mm256_shuffle_ps(span1, span1, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 span2 = _mm256_shuffle_ps(_mm256_add_ps(low, high), _mm256_sub_ps(low, high), _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 swapped = _mm256_permute2f128_ps(span2, span2, 0x01);
    v[0] = _mm256_permute2f128_ps(_mm256_add_ps(span2, swapped), _mm256_sub_ps(span2, swapped), 0x20);
}

[[gnu::always_inline]] inline void storeRow(const Block (&v)[1], __m128 (&row)[2])
{
    _mm256_storeu_ps(reinterpret_cast<float*>(row), v[0]);
}
#else
[[gnu::always_inline]] inline void feedNetwork(const Block (&lastOut)[2], const float (&input)[2], Block (&fed)[2])
{
    for (int g = 0; g < 2; ++g) {
        const __m128 in = _mm_set1_ps(input[g]);
        fed[g] = _mm_shuffle_ps(_mm_add_ps(lastOut[g], in), _mm_sub_ps(lastOut[g], in), _MM_SHUFFLE(3, 2, 1, 0));
    }
}


// Spans 1 and 2 within each bank, then span 4 across the two.
[[gnu::always_inline]] inline void hadamardNetwork(Block (&v)[2])
{
    const __m128 low = butterflyWithinFour(v[0]);
    const __m128 high = butterflyWithinFour(v[1]);
    v[0] = _mm_add_ps(low, high);
    v[1] = _mm_sub_ps(low, high);
}

[[gnu::always_inline]] inline void storeRow(const Block (&v)[2], __m128 (&row)[2])
{
    row[0] = v[0];
    row[1] = v[1];
}
#endif

class NetworkBlocks {
public:
    // The loop allpasses' and the lines' figures for fits, worked out from
    // the lines themselves.
    static void reachOf(LateLaneState& m, LineSetReach& allpassReach, LineSetReach& lineReach)
    {
        allpassm_f* allpasses[fdnrev_f::kLines];
        delaym_f* lines[fdnrev_f::kLines];
        linesOf(m, allpasses, lines);
        allpassReach = LineBlocks<fdnrev_f::kLines>::reachOf<AllpassLanes>(allpasses);
        lineReach = LineBlocks<fdnrev_f::kLines>::reachOf<LineLanes>(lines);
    }

    static bool fits(const LateLaneState& m, const WholeBounds& bounds)
    {
        return LineBlocks<fdnrev_f::kLines>::fits(m.reach.allpasses, bounds)
               && LineBlocks<fdnrev_f::kLines>::fits(m.reach.lines, bounds);
    }

    // Everything comes from the model's record, laid out in lanes
    // (layOutNetworkRings) and kept there between chunks.
    explicit NetworkBlocks(LateLaneState& m) : rings(m.rings), apState(m.rings.allpasses), lineState(m.rings.lines)
    {
        for (int b = 0; b < kNetworkBanks; ++b) {
            const int first = kBlock * b;
            high[b] = coefficientsOf(rings.highShelves, first);
            low[b] = coefficientsOf(rings.lowShelves, first);
            apDecay[b] = loadBlock(rings.allpassDecay + first);
            lineGain[b] = loadBlock(rings.lineGain + first);
            recursions.apLast[b] = loadBlock(rings.allpasses.lastOut + first);
            recursions.lineLast[b] = loadBlock(rings.lines.lastOut + first);
            recursions.high[b] = stateOf(rings.highShelves, first);
            recursions.low[b] = stateOf(rings.lowShelves, first);
        }
    }

    ~NetworkBlocks()
    {
        for (int b = 0; b < kNetworkBanks; ++b) {
            const int first = kBlock * b;
            storeBlock(rings.allpasses.lastOut + first, recursions.apLast[b]);
            storeBlock(rings.lines.lastOut + first, recursions.lineLast[b]);
            storeState(recursions.high[b], rings.highShelves, first);
            storeState(recursions.low[b], rings.lowShelves, first);
        }
        apState.storeInto(rings.allpasses);
        lineState.storeInto(rings.lines);
    }

    NetworkBlocks(const NetworkBlocks&) = delete;
    NetworkBlocks& operator=(const NetworkBlocks&) = delete;

    // diffused: the chunk's diffused left and right inputs; rows receives the
    // eight mixed values of each sample. wholeByLane and at: the line depth's
    // offsets.
    [[gnu::noinline]] void run(const std::int32_t (*wholeByLane)[kChunk], const Offsets4* at, const float (*diffused)[2],
             __m128 (*rows)[2], long blocks)
    {
        // A local copy: as a member it would be stored and loaded again on
        // every sample, since the compiler cannot tell the stores to the
        // lines and rows from stores to it.
        Recursions r = recursions;
        for (long block = 0; block < blocks; ++block) {
            const long t0 = kBlock * block;
            // Allpass reads at p and q, line reads at p and q; then what the
            // allpasses and the lines write.
            Block reads[4][kNetworkBanks][kBlock];
            Block writes[2][kNetworkBanks][kBlock];
            LaneReads lane[4];
            if (laneReadsOf(wholeByLane, t0, lane))
                readAll<true>(lane, reads);
            else
                readAll<false>(lane, reads);
            for (int j = 0; j < kBlock; ++j)
                step(r, j, at[t0 + j], diffused[t0 + j], reads, writes, rows[t0 + j]);
            writeAll(writes);
            apState.advance();
            lineState.advance();
        }
        recursions = r;
    }

private:
    // One kind of the eight lines' sections (biquadsec_f::process per lane):
    // the coefficients of a bank, and its state.
    struct ShelfCoefficients {
        Block b0, b1, b2, a1, a2;
    };

    struct ShelfState {
        Block x1, x2, y1, y2;
    };

    static ShelfCoefficients coefficientsOf(const LaneSections& s, int first)
    {
        return {loadBlock(s.b0 + first), loadBlock(s.b1 + first), loadBlock(s.b2 + first), loadBlock(s.a1 + first),
                loadBlock(s.a2 + first)};
    }

    static ShelfState stateOf(const LaneSections& s, int first)
    {
        return {loadBlock(s.x1 + first), loadBlock(s.x2 + first), loadBlock(s.y1 + first), loadBlock(s.y2 + first)};
    }

    static void storeState(const ShelfState& state, LaneSections& s, int first)
    {
        storeBlock(s.x1 + first, state.x1);
        storeBlock(s.x2 + first, state.x2);
        storeBlock(s.y1 + first, state.y1);
        storeBlock(s.y2 + first, state.y2);
    }

    [[gnu::always_inline]] static Block shelve(const ShelfCoefficients& c, ShelfState& s, Block x)
    {
        return sectionStep(c.b0, c.b1, c.b2, c.a1, c.a2, s.x1, s.x2, s.y1, s.y2, x);
    }

    // What each sample's step carries to the next: the sections' state and
    // the allpasses' and lines' last outputs.
    struct Recursions {
        ShelfState high[kNetworkBanks];
        ShelfState low[kNetworkBanks];
        Block apLast[kNetworkBanks];
        Block lineLast[kNetworkBanks];
    };

    static void linesOf(LateLaneState& m, allpassm_f* (&allpasses)[fdnrev_f::kLines], delaym_f* (&lines)[fdnrev_f::kLines])
    {
        for (int k = 0; k < fdnrev_f::kLines; ++k) {
            allpasses[k] = &m.loopAp[k];
            lines[k] = &m.line[k];
        }
    }

    template <bool kSteady>
    [[gnu::always_inline]] inline void readAll(const LaneReads (&lane)[4], Block (&reads)[4][kNetworkBanks][kBlock]) const
    {
        unrolled<fdnrev_f::kLines>([&](auto line) {
            constexpr int k = decltype(line)::value;
            apState.template readAt<kSteady>(k, lane[AllpassLanes::lane(k)], reads[0][k / kBlock][k % kBlock],
                                             reads[1][k / kBlock][k % kBlock]);
            lineState.template readAt<kSteady>(k, lane[LineLanes::lane(k)], reads[2][k / kBlock][k % kBlock],
                                               reads[3][k / kBlock][k % kBlock]);
        });
        for (auto& kind : reads) {
            for (auto& bank : kind)
                transposeBlocks(bank);
        }
    }

    [[gnu::always_inline]] inline void writeAll(Block (&writes)[2][kNetworkBanks][kBlock]) const
    {
        for (auto& kind : writes) {
            for (auto& bank : kind)
                transposeBlocks(bank);
        }
        unrolled<fdnrev_f::kLines>([&](auto line) {
            constexpr int k = decltype(line)::value;
            apState.writeAt(k, writes[0][k / kBlock][k % kBlock]);
            lineState.writeAt(k, writes[1][k / kBlock][k % kBlock]);
        });
    }

    // Step 2 for sample j of the block.
    [[gnu::always_inline]] inline void step(Recursions& r, int j, const Offsets4& o, const float (&diffused)[2],
                            const Block (&reads)[4][kNetworkBanks][kBlock], Block (&writes)[2][kNetworkBanks][kBlock],
                            __m128 (&row)[2])
    {
        const __m128 eta4 = _mm_load_ps(o.eta);
        Block v[kNetworkBanks];
        feedNetwork(r.lineLast, diffused, v);
        unrolled<kNetworkBanks>([&](auto bank) {
            constexpr int b = decltype(bank)::value;
            const Block x = shelve(low[b], r.low[b], shelve(high[b], r.high[b], v[b]));
            const Block y = interpolatedRead(reads[0][b][j], reads[1][b][j], etasOf<AllpassLanes, b>(eta4), r.apLast[b]);
            v[b] = allpassOutput(y, apDecay[b], x, writes[0][b][j]);
        });
        hadamardNetwork(v);
        storeRow(v, row);
        unrolled<kNetworkBanks>([&](auto bank) {
            constexpr int b = decltype(bank)::value;
            interpolatedRead(reads[2][b][j], reads[3][b][j], etasOf<LineLanes, b>(eta4), r.lineLast[b]);
            writes[1][b][j] = mul(v[b], lineGain[b]);
        });
    }

    LateLaneRings& rings;
    LineBlocks<fdnrev_f::kLines> apState;
    LineBlocks<fdnrev_f::kLines> lineState;
    ShelfCoefficients high[kNetworkBanks];
    ShelfCoefficients low[kNetworkBanks];
    Block apDecay[kNetworkBanks], lineGain[kNetworkBanks];
    Recursions recursions;
};


// The feedback network: in blocks where its reads allow
// (NetworkBlocks::fits), else sample by sample.
[[gnu::noinline]] void lateNetwork(LateLaneState& model, const ChunkOffsets& line, const float (*io)[2],
                                   __m128 (*rows)[2], long n)
{
    long done = 0;
    if (blocksAllowed() && NetworkBlocks::fits(model, line.bounds)) {
        const long blocks = n / kBlock;
        if (blocks > 0) {
            layOutNetworkRings(model);
            NetworkBlocks(model).run(line.wholeByLane, line.at, io, rows, blocks);
        }
        done = blocks * kBlock;
        if (done == n)
            return;
    }
    settleNetworkRings(model);
#if defined(HALLVERB_TARGET_WIDE)
    if (done == 0 && gathersAllowed() && NetworkBank8::fits(model)) {
        NetworkBank8 network(model);
        network.run(line.at, io, rows, n);
        return;
    }
#endif
    NetworkBank network(model);
    network.run(line.at + done, io + done, rows + done, n - done);
}

}  // namespace

}  // namespace hallverb::HALLVERB_TARGET
