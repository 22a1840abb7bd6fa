// ------------------------------------------------------- diffuser blocks
//
// Both input diffuser chains (diffL and diffR, ten allpasses each), kBlock
// samples at a time. Part of late_lanes.inl, inside its anonymous namespace,
// after block_lanes.inl and DiffuserPair.
//
// A diffuser's read lands at least n - range + whole samples behind its
// write, so when every read of a chunk lies kBlock or more samples back
// (fits()), nothing a block writes is read within that block. Each block then
// runs in three steps, every value formed from the same operands as the
// scalar loop forms it:
//
// 1. Reads, in time blocks (lane j: sample t0 + j) of each of the twenty
//    lines: where a modulation value's whole offsets over the block differ
//    by at most one, the samples at p and at q = p - 1 are two selections
//    from three unaligned loads; elsewhere, and where a read would wrap,
//    readModulatedAt's positions are worked out sample by sample.
// 2. The interpolation recursion y = flush((at p - last) x eta + at q) of
//    allpassm_f::processAt, in line blocks: the reads are transposed so that
//    lane k of bank b is chain slot kBlock b + k, and the banks run sample by
//    sample, each lane its own line's recursion.
// 3. The chains, back in time blocks: for positions 0 to 9 of each side,
//    w = y x decay + x is written to the line (one store where it does not
//    wrap) and y - decay x w passes on, lane j carrying sample t0 + j.
//
// Chain slots: 0-9 are diffL[0..9], 10-19 diffR[0..9]; the last bank's
// remaining lanes are padding, read as zeros and written nowhere.

constexpr int kDiffuserSlots = 2 * fdnrev2_f::kDiffusers;
constexpr int kDiffuserBanks = (kDiffuserSlots + kBlock - 1) / kBlock;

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

// The eta of each lane of bank B, from a sample's four (Offsets4::eta).
template <int B>
HALLVERB_STEP Block slotEtas(__m128 eta4)
{
#if defined(HALLVERB_LANES_BODY_AVX2)
    const __m256i lanes = _mm256_setr_epi32(slotModLane(8 * B), slotModLane(8 * B + 1), slotModLane(8 * B + 2),
                                            slotModLane(8 * B + 3), slotModLane(8 * B + 4), slotModLane(8 * B + 5),
                                            slotModLane(8 * B + 6), slotModLane(8 * B + 7));
    return _mm256_permutevar8x32_ps(_mm256_castps128_ps256(eta4), lanes);
#else
    return _mm_shuffle_ps(eta4, eta4, _MM_SHUFFLE(slotModLane(4 * B + 3), slotModLane(4 * B + 2),
                                                  slotModLane(4 * B + 1), slotModLane(4 * B)));
#endif
}

class DiffuserBlocks {
public:
    // Whether every read of the chunk lands kBlock or more samples behind
    // its line's write: with d the distance from write to read index, a read
    // of whole offset v lies n - range + ... = size - d + v samples back
    // (and q one more, except where p is the write position itself, which
    // holds the sample of size steps ago), so d - size + kBlock <= v < d.
    static bool fits(const fdnrev2_f& m, const WholeBounds& bounds)
    {
        for (int s = 0; s < kDiffuserSlots; ++s) {
            const allpassm_f& line = lineOf(m, s);
            long distance = (line.readIndex - line.writeIndex) % line.size;
            if (distance < 0)
                distance += line.size;
            const int lane = slotModLane(s);
            if (bounds.lowest[lane] < distance - line.size + kBlock || bounds.highest[lane] >= distance)
                return false;
        }
        return true;
    }

    explicit DiffuserBlocks(fdnrev2_f& m) : model(m)
    {
        alignas(32) float lastOut[kDiffuserBanks * kBlock] = {};
        for (int s = 0; s < kDiffuserSlots; ++s) {
            allpassm_f& line = lineOf(m, s);
            slot[s] = {line.buffer, line.size, line.readIndex, line.writeIndex, broadcastBlock(line.decay)};
            lastOut[s] = line.lastOut;
        }
        for (int b = 0; b < kDiffuserBanks; ++b)
            last[b] = loadBlock(lastOut + kBlock * b);
    }

    ~DiffuserBlocks()
    {
        alignas(32) float lastOut[kDiffuserBanks * kBlock];
        for (int b = 0; b < kDiffuserBanks; ++b)
            storeBlock(lastOut + kBlock * b, last[b]);
        for (int s = 0; s < kDiffuserSlots; ++s) {
            allpassm_f& line = lineOf(model, s);
            line.readIndex = slot[s].read;
            line.writeIndex = slot[s].write;
            line.lastOut = lastOut[s];
        }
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
            Block lines[2][kDiffuserBanks][kBlock];  // at p, at q; becomes y
            readAll(wholeByLane, t0, lines);
            interpolate(at + t0, lines, std::make_integer_sequence<int, kDiffuserBanks>());
            runChains(lines[0], io + t0);
            for (Slot& s : slot) {
                s.read = wrappedAdvance(s.read, kBlock, s.size);
                s.write = wrappedAdvance(s.write, kBlock, s.size);
            }
        }
    }

private:
    struct Slot {
        float* buffer;
        long size;
        long read;   // index state at the start of the current block
        long write;
        Block decay;
    };

    // Where one modulation value's reads lie in a block.
    struct LaneReads {
        const std::int32_t* whole;  // its whole offsets, sample by sample
        long lowest;
        bool withinOne;
        Block above;  // lanes whose offset is lowest + 1
    };

    static allpassm_f& lineOf(fdnrev2_f& m, int s)
    {
        return s < fdnrev2_f::kDiffusers ? m.diffL[s] : m.diffR[s - fdnrev2_f::kDiffusers];
    }

    static const allpassm_f& lineOf(const fdnrev2_f& m, int s)
    {
        return s < fdnrev2_f::kDiffusers ? m.diffL[s] : m.diffR[s - fdnrev2_f::kDiffusers];
    }

    void readAll(const std::int32_t (*wholeByLane)[kChunk], long t0, Block (&lines)[2][kDiffuserBanks][kBlock]) const
    {
        LaneReads lane[4];
        for (int m = 0; m < 4; ++m) {
            const BlockInt whole = loadWholes(wholeByLane[m] + t0);
            const BlockInt lowest = lowestWhole(whole);
            lane[m] = {wholeByLane[m] + t0, firstWhole(lowest), allWithinOne(whole, lowest), aboveMask(whole, lowest)};
        }
        for (int s = 0; s < kDiffuserSlots; ++s)
            read(slot[s], lane[slotModLane(s)], lines[0][s / kBlock][s % kBlock], lines[1][s / kBlock][s % kBlock]);
        for (int s = kDiffuserSlots; s < kDiffuserBanks * kBlock; ++s)
            lines[0][s / kBlock][s % kBlock] = lines[1][s / kBlock][s % kBlock] = zeroBlock();
    }

    // readModulatedAt's two samples for each sample of the block.
    HALLVERB_STEP static void read(const Slot& s, const LaneReads& lane, Block& atP, Block& atQ)
    {
        // p of lane j is read + j - whole[j]: start + j or start + j - 1.
        const long start = s.read - lane.lowest;
        if (lane.withinOne && start >= 2 && start + kBlock <= s.size) {
            const float* const from = s.buffer + start;
            const Block a = loadBlock(from);
            const Block b = loadBlock(from - 1);
            const Block c = loadBlock(from - 2);
            atP = select(lane.above, b, a);
            atQ = select(lane.above, c, b);
            return;
        }
        float p[kBlock];
        float q[kBlock];
        for (int j = 0; j < kBlock; ++j) {
            const ReadPair r = wrappedRead(wrappedAdvance(s.read, j, s.size), lane.whole[j], s.size);
            p[j] = s.buffer[r.p];
            q[j] = s.buffer[r.q];
        }
        atP = loadBlock(p);
        atQ = loadBlock(q);
    }

    // Step 2 on every bank, sample by sample; y replaces the reads at p.
    template <int... B>
    HALLVERB_STEP void interpolate(const Offsets4* at, Block (&lines)[2][kDiffuserBanks][kBlock],
                                   std::integer_sequence<int, B...>)
    {
        (transposeBlocks(lines[0][B]), ...);
        (transposeBlocks(lines[1][B]), ...);
        for (int j = 0; j < kBlock; ++j) {
            const __m128 eta4 = _mm_load_ps(at[j].eta);
            ((lines[0][B][j] = last[B] =
                  flushBlock(add(mul(sub(lines[0][B][j], last[B]), slotEtas<B>(eta4)), lines[1][B][j]))),
             ...);
        }
        (transposeBlocks(lines[0][B]), ...);
    }

    // Step 3: the two chains from the interpolated reads y (time blocks).
    HALLVERB_STEP void runChains(const Block (&y)[kDiffuserBanks][kBlock], float (*io)[2])
    {
        Block x[2];
        splitPairs(io, x[0], x[1]);
        for (int position = 0; position < fdnrev2_f::kDiffusers; ++position) {
            for (int side = 0; side < 2; ++side) {
                const int s = fdnrev2_f::kDiffusers * side + position;
                const Block ys = y[s / kBlock][s % kBlock];
                const Block w = add(mul(ys, slot[s].decay), x[side]);
                write(slot[s], w);
                x[side] = sub(ys, mul(slot[s].decay, w));
            }
        }
        joinPairs(x[0], x[1], io);
    }

    HALLVERB_STEP static void write(const Slot& s, Block w)
    {
        if (s.write + kBlock <= s.size) {
            storeBlock(s.buffer + s.write, w);
            return;
        }
        float v[kBlock];
        storeBlock(v, w);
        for (int j = 0; j < kBlock; ++j)
            s.buffer[wrappedAdvance(s.write, j, s.size)] = v[j];
    }

    fdnrev2_f& model;
    Slot slot[kDiffuserSlots];
    Block last[kDiffuserBanks];  // lastOut, line blocks
};
