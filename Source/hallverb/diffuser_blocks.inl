// ------------------------------------------------------- diffuser blocks
//
// Both input diffuser chains (diffL and diffR, ten allpasses each), kBlock
// samples at a time. Part of late_lanes.inl, inside its anonymous namespace,
// after line_blocks.inl and DiffuserPair.
//
// Where every read of a chunk lies kBlock or more samples back
// (LineBlocks::fits), each block runs in three steps, every value formed
// from the same operands, by the same operations, as allpassm_f::processAt
// forms it in the scalar loop:
//
// 1. Reads, in time blocks (lane j: sample t0 + j) of each of the twenty
//    lines (LineBlocks::readAt).
// 2. The interpolation recursion y = flush((at p - last) x eta + at q), in
//    line blocks: the reads are transposed so that lane k of bank b is slot
//    kBlock b + k, and each bank runs its lanes' recursions sample by sample.
// 3. The chains, back in time blocks: for positions 0 to 9 of each side,
//    w = y x decay + x goes to the line and y - decay x w to the next
//    position, lane j carrying sample t0 + j.
//
// Slots: 0-9 are diffL[0..9], 10-19 diffR[0..9]; the last bank's remaining
// lanes are padding, read as zeros and written nowhere.

constexpr int kDiffuserSlots = 2 * fdnrev2_f::kDiffusers;
constexpr int kDiffuserBanks = (kDiffuserSlots + kBlock - 1) / kBlock;
constexpr int kDiffuserLanes = kDiffuserBanks * kBlock;

// The modulation value each slot reads with (fdnrev2_f::processScalar's
// diffuse calls): left even positions 1 - e, odd 1 + e; right even 1 + l,
// odd 1 - l. Padding reads with any.
constexpr int slotModLane(int slot)
{
    if (slot >= kDiffuserSlots)
        return kMinusE;
    const bool left = slot < fdnrev2_f::kDiffusers;
    const bool even = (slot % fdnrev2_f::kDiffusers) % 2 == 0;
    return left ? (even ? kMinusE : kPlusE) : (even ? kPlusL : kMinusL);
}

struct DiffuserLanes {
    static constexpr int lane(int slot) { return slotModLane(slot); }
};

class DiffuserBlocks {
public:
    static bool fits(fdnrev2_f& m, const WholeBounds& bounds)
    {
        allpassm_f* lines[kDiffuserSlots];
        linesOf(m, lines);
        return LineBlocks<kDiffuserSlots>::fits<DiffuserLanes>(lines, bounds);
    }

    explicit DiffuserBlocks(fdnrev2_f& m) : state((linesOf(m, lines), lines))
    {
        for (int s = 0; s < kDiffuserSlots; ++s)
            decay[s] = lines[s]->decay;
        // Padding lanes start from zero.
        for (int b = 0; b < kDiffuserBanks; ++b)
            last[b] = laneBlock(kBlock * b, [&](int s) { return s < kDiffuserSlots ? lines[s]->lastOut : 0.0f; });
    }

    ~DiffuserBlocks()
    {
        alignas(32) float lastOut[kDiffuserLanes];
        for (int b = 0; b < kDiffuserBanks; ++b)
            storeBlock(lastOut + kBlock * b, last[b]);
        for (int s = 0; s < kDiffuserSlots; ++s)
            lines[s]->lastOut = lastOut[s];
        state.storeInto(lines);
    }

    DiffuserBlocks(const DiffuserBlocks&) = delete;
    DiffuserBlocks& operator=(const DiffuserBlocks&) = delete;

    // io: interleaved left/right inputs of `blocks` x kBlock samples,
    // replaced by the diffused outputs. wholeByLane: the samples' whole
    // offsets, one row per modulation value; at: the same samples' offsets.
    void run(const std::int32_t (*wholeByLane)[kChunk], const Offsets4* at, float (*io)[2], long blocks)
    {
        for (long block = 0; block < blocks; ++block) {
            const long t0 = kBlock * block;
            Block reads[2][kDiffuserBanks][kBlock];  // at p, at q; y replaces at p
            LaneReads lane[4];
            if (laneReadsOf(wholeByLane, t0, lane))
                readAll<true>(lane, reads);
            else
                readAll<false>(lane, reads);
            interpolate(at + t0, reads, std::make_integer_sequence<int, kDiffuserBanks>());
            runChains(reads[0], io + t0);
            state.advance();
        }
    }

private:
    static void linesOf(fdnrev2_f& m, allpassm_f* (&lines)[kDiffuserSlots])
    {
        for (int k = 0; k < fdnrev2_f::kDiffusers; ++k) {
            lines[k] = &m.diffL[k];
            lines[fdnrev2_f::kDiffusers + k] = &m.diffR[k];
        }
    }

    template <bool kSteady>
    HALLVERB_STEP void readAll(const LaneReads (&lane)[4], Block (&reads)[2][kDiffuserBanks][kBlock]) const
    {
        unrolled<kDiffuserLanes>([&](auto slot) {
            constexpr int s = decltype(slot)::value;
            Block& atP = reads[0][s / kBlock][s % kBlock];
            Block& atQ = reads[1][s / kBlock][s % kBlock];
            if constexpr (s < kDiffuserSlots) {
                state.template readAt<kSteady>(s, lane[slotModLane(s)], atP, atQ);
            } else {
                atP = zeroBlock();
                atQ = zeroBlock();
            }
        });
    }

    // Step 2 on every bank, sample by sample; y replaces the reads at p.
    template <int... B>
    HALLVERB_STEP void interpolate(const Offsets4* at, Block (&reads)[2][kDiffuserBanks][kBlock],
                                   std::integer_sequence<int, B...>)
    {
        (transposeBlocks(reads[0][B]), ...);
        (transposeBlocks(reads[1][B]), ...);
        Block y[kDiffuserBanks] = {last[B]...};
        for (int j = 0; j < kBlock; ++j) {
            const __m128 eta4 = _mm_load_ps(at[j].eta);
            ((reads[0][B][j] = y[B] =
                  flushBlock(add(mul(sub(reads[0][B][j], y[B]), etasOf<DiffuserLanes, B>(eta4)), reads[1][B][j]))),
             ...);
        }
        ((last[B] = y[B]), ...);
        (transposeBlocks(reads[0][B]), ...);
    }

    // Step 3: the two chains from the interpolated reads y (time blocks).
    HALLVERB_STEP void runChains(const Block (&y)[kDiffuserBanks][kBlock], float (*io)[2])
    {
        Block x[2];
        splitPairs(io, x[0], x[1]);
        unrolled<kDiffuserSlots>([&](auto slot) {
            // Left and right of one position after the other.
            constexpr int k = decltype(slot)::value;
            constexpr int side = k % 2;
            constexpr int s = fdnrev2_f::kDiffusers * side + k / 2;
            const Block ys = y[s / kBlock][s % kBlock];
            const Block d = broadcastBlock(decay[s]);
            const Block w = add(mul(ys, d), x[side]);
            state.writeAt(s, w);
            x[side] = sub(ys, mul(d, w));
        });
        joinPairs(x[0], x[1], io);
    }

    allpassm_f* lines[kDiffuserSlots];
    LineBlocks<kDiffuserSlots> state;
    float decay[kDiffuserSlots];
    Block last[kDiffuserBanks];  // lastOut, line blocks
};
