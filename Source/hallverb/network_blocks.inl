// ------------------------------------------------------- network blocks
//
// The feedback network, kBlock samples at a time. Part of late_lanes.inl,
// inside its anonymous namespace, after line_blocks.inl.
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

#if defined(HALLVERB_LANES_BODY_AVX2)
// Lines 0-3 take the left input, 4-7 the right, signs + + - -.
HALLVERB_STEP void feedNetwork(const Block (&lastOut)[1], const float (&input)[2], Block (&fed)[1])
{
    const __m256 in = _mm256_set_m128(_mm_set1_ps(input[1]), _mm_set1_ps(input[0]));
    fed[0] = _mm256_blend_ps(_mm256_add_ps(lastOut[0], in), _mm256_sub_ps(lastOut[0], in), 0xCC);
}

// Spans 1 and 2 of the butterfly within each group of four lanes (the
// 128-bit halves), then span 4 across the halves.
HALLVERB_STEP void hadamardNetwork(Block (&v)[1])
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

HALLVERB_STEP void storeRow(const Block (&v)[1], __m128 (&row)[2])
{
    _mm256_storeu_ps(reinterpret_cast<float*>(row), v[0]);
}
#else
HALLVERB_STEP void feedNetwork(const Block (&lastOut)[2], const float (&input)[2], Block (&fed)[2])
{
    for (int g = 0; g < 2; ++g) {
        const __m128 in = _mm_set1_ps(input[g]);
        fed[g] = _mm_shuffle_ps(_mm_add_ps(lastOut[g], in), _mm_sub_ps(lastOut[g], in), _MM_SHUFFLE(3, 2, 1, 0));
    }
}

// Spans 1 and 2 of the butterfly within four lanes.
HALLVERB_STEP __m128 butterflyWithinFour(__m128 v)
{
    const __m128 even = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 span1 = _mm_unpacklo_ps(_mm_add_ps(even, odd), _mm_sub_ps(even, odd));
    const __m128 low = _mm_movelh_ps(span1, span1);
    const __m128 high = _mm_movehl_ps(span1, span1);
    return _mm_movelh_ps(_mm_add_ps(low, high), _mm_sub_ps(low, high));
}

// Spans 1 and 2 within each bank, then span 4 across the two.
HALLVERB_STEP void hadamardNetwork(Block (&v)[2])
{
    const __m128 low = butterflyWithinFour(v[0]);
    const __m128 high = butterflyWithinFour(v[1]);
    v[0] = _mm_add_ps(low, high);
    v[1] = _mm_sub_ps(low, high);
}

HALLVERB_STEP void storeRow(const Block (&v)[2], __m128 (&row)[2])
{
    row[0] = v[0];
    row[1] = v[1];
}
#endif

class NetworkBlocks {
public:
    static bool fits(fdnrev2_f& m, const WholeBounds& bounds)
    {
        allpassm_f* allpasses[fdnrev_f::kLines];
        delaym_f* lines[fdnrev_f::kLines];
        linesOf(m, allpasses, lines);
        return LineBlocks<fdnrev_f::kLines>::fits<AllpassLanes>(allpasses, bounds)
               && LineBlocks<fdnrev_f::kLines>::fits<LineLanes>(lines, bounds);
    }

    explicit NetworkBlocks(fdnrev2_f& m)
        : model(m), apState((linesOf(m, allpasses, lines), allpasses)), lineState(lines)
    {
        for (int b = 0; b < kNetworkBanks; ++b) {
            const int first = kBlock * b;
            high[b] = coefficientsOf(m.highShelf, first);
            low[b] = coefficientsOf(m.lowShelf, first);
            apDecay[b] = laneBlock(first, [&](int k) { return allpasses[k]->decay; });
            lineGain[b] = laneBlock(first, [&](int k) { return lines[k]->gain; });
            recursions.apLast[b] = laneBlock(first, [&](int k) { return allpasses[k]->lastOut; });
            recursions.lineLast[b] = laneBlock(first, [&](int k) { return lines[k]->lastOut; });
        }
        loadShelves(m.highShelf, recursions.high);
        loadShelves(m.lowShelf, recursions.low);
    }

    ~NetworkBlocks()
    {
        alignas(32) float ap[fdnrev_f::kLines];
        alignas(32) float line[fdnrev_f::kLines];
        for (int b = 0; b < kNetworkBanks; ++b) {
            storeBlock(ap + kBlock * b, recursions.apLast[b]);
            storeBlock(line + kBlock * b, recursions.lineLast[b]);
        }
        for (int k = 0; k < fdnrev_f::kLines; ++k) {
            allpasses[k]->lastOut = ap[k];
            lines[k]->lastOut = line[k];
        }
        storeShelves(recursions.high, model.highShelf);
        storeShelves(recursions.low, model.lowShelf);
        apState.storeInto(allpasses);
        lineState.storeInto(lines);
    }

    NetworkBlocks(const NetworkBlocks&) = delete;
    NetworkBlocks& operator=(const NetworkBlocks&) = delete;

    // diffused: the chunk's diffused left and right inputs; rows receives the
    // eight mixed values of each sample. wholeByLane and at: the line depth's
    // offsets.
    void run(const std::int32_t (*wholeByLane)[kChunk], const Offsets4* at, const float (*diffused)[2],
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

    static ShelfCoefficients coefficientsOf(const biquadsec_f (&s)[fdnrev_f::kLines], int first)
    {
        const auto of = [&](float biquadsec_f::*c) { return laneBlock(first, [&](int k) { return s[k].*c; }); };
        return {of(&biquadsec_f::b0), of(&biquadsec_f::b1), of(&biquadsec_f::b2), of(&biquadsec_f::a1),
                of(&biquadsec_f::a2)};
    }

    static void loadShelves(const biquadsec_f (&s)[fdnrev_f::kLines], ShelfState (&state)[kNetworkBanks])
    {
        for (int b = 0; b < kNetworkBanks; ++b) {
            const auto of = [&](float biquadsec_f::*v) { return laneBlock(kBlock * b, [&](int k) { return s[k].*v; }); };
            state[b] = {of(&biquadsec_f::x1), of(&biquadsec_f::x2), of(&biquadsec_f::y1), of(&biquadsec_f::y2)};
        }
    }

    static void storeShelves(const ShelfState (&state)[kNetworkBanks], biquadsec_f (&s)[fdnrev_f::kLines])
    {
        alignas(32) float v[4][fdnrev_f::kLines];
        for (int b = 0; b < kNetworkBanks; ++b) {
            storeBlock(v[0] + kBlock * b, state[b].x1);
            storeBlock(v[1] + kBlock * b, state[b].x2);
            storeBlock(v[2] + kBlock * b, state[b].y1);
            storeBlock(v[3] + kBlock * b, state[b].y2);
        }
        for (int k = 0; k < fdnrev_f::kLines; ++k) {
            s[k].x1 = v[0][k];
            s[k].x2 = v[1][k];
            s[k].y1 = v[2][k];
            s[k].y2 = v[3][k];
        }
    }

    HALLVERB_STEP static Block shelve(const ShelfCoefficients& c, ShelfState& s, Block x)
    {
        Block t = mul(c.b0, x);
        t = add(t, mul(c.b1, s.x1));
        t = add(t, mul(c.b2, s.x2));
        t = sub(t, mul(c.a1, s.y1));
        t = sub(t, mul(c.a2, s.y2));
        const Block y = flushBlock(t);
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    // What each sample's step carries to the next: the sections' state and
    // the allpasses' and lines' last outputs.
    struct Recursions {
        ShelfState high[kNetworkBanks];
        ShelfState low[kNetworkBanks];
        Block apLast[kNetworkBanks];
        Block lineLast[kNetworkBanks];
    };

    static void linesOf(fdnrev2_f& m, allpassm_f* (&allpasses)[fdnrev_f::kLines], delaym_f* (&lines)[fdnrev_f::kLines])
    {
        for (int k = 0; k < fdnrev_f::kLines; ++k) {
            allpasses[k] = &m.loopAp[k];
            lines[k] = &m.line[k];
        }
    }

    template <bool kSteady>
    HALLVERB_STEP void readAll(const LaneReads (&lane)[4], Block (&reads)[4][kNetworkBanks][kBlock]) const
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

    HALLVERB_STEP void writeAll(Block (&writes)[2][kNetworkBanks][kBlock]) const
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
    HALLVERB_STEP void step(Recursions& r, int j, const Offsets4& o, const float (&diffused)[2],
                            const Block (&reads)[4][kNetworkBanks][kBlock], Block (&writes)[2][kNetworkBanks][kBlock],
                            __m128 (&row)[2])
    {
        const __m128 eta4 = _mm_load_ps(o.eta);
        Block v[kNetworkBanks];
        feedNetwork(r.lineLast, diffused, v);
        unrolled<kNetworkBanks>([&](auto bank) {
            constexpr int b = decltype(bank)::value;
            const Block x = shelve(low[b], r.low[b], shelve(high[b], r.high[b], v[b]));
            const Block y = flushBlock(add(mul(sub(reads[0][b][j], r.apLast[b]), etasOf<AllpassLanes, b>(eta4)),
                                           reads[1][b][j]));
            r.apLast[b] = y;
            const Block w = add(mul(y, apDecay[b]), x);
            writes[0][b][j] = w;
            v[b] = sub(y, mul(apDecay[b], w));
        });
        hadamardNetwork(v);
        storeRow(v, row);
        unrolled<kNetworkBanks>([&](auto bank) {
            constexpr int b = decltype(bank)::value;
            r.lineLast[b] = flushBlock(add(mul(sub(reads[2][b][j], r.lineLast[b]), etasOf<LineLanes, b>(eta4)),
                                         reads[3][b][j]));
            writes[1][b][j] = mul(v[b], lineGain[b]);
        });
    }

    fdnrev2_f& model;
    allpassm_f* allpasses[fdnrev_f::kLines];
    delaym_f* lines[fdnrev_f::kLines];
    LineBlocks<fdnrev_f::kLines> apState;
    LineBlocks<fdnrev_f::kLines> lineState;
    ShelfCoefficients high[kNetworkBanks];
    ShelfCoefficients low[kNetworkBanks];
    Block apDecay[kNetworkBanks], lineGain[kNetworkBanks];
    Recursions recursions;
};
