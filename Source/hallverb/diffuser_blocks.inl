// ------------------------------------------------------- diffuser blocks
//
// Both input diffuser chains (diffL and diffR, ten allpasses each), kBlock
// samples at a time. Part of late_lanes.inl, inside its anonymous namespace,
// after block_lanes.inl and DiffuserPair.
//
// A diffuser reads at least n - range + whole samples behind its write, so
// when every read of a chunk lies kBlock or more samples back (fits()),
// nothing a block writes is read within that block. Each block then runs in
// three steps, every value formed from the same operands, by the same
// operations, as allpassm_f::processAt forms it in the scalar loop:
//
// 1. Reads, in time blocks (lane j: sample t0 + j) of each of the twenty
//    lines. Where a modulation value's whole offsets over the block differ
//    by at most one, the samples at p and at q = p - 1 are two selections
//    from three unaligned loads; elsewhere readModulatedAt's positions are
//    worked out sample by sample.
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
    // its line's write. With d the distance from write to read index, a read
    // of whole offset v (0 <= v < d) takes the sample written size - d + v
    // steps before, and its q the one before that; p = q + 1 wraps only once.
    static bool fits(const fdnrev2_f& m, const WholeBounds& bounds)
    {
        for (int s = 0; s < kDiffuserSlots; ++s) {
            const allpassm_f& line = lineOf(m, s);
            if (line.size >= INT32_MAX / 2)
                return false;
            long distance = (line.readIndex - line.writeIndex) % line.size;
            if (distance < 0)
                distance += line.size;
            const int lane = slotModLane(s);
            const long lowest = bounds.lowest[lane];
            if (lowest < 0 || lowest < distance - line.size + kBlock || bounds.highest[lane] >= distance)
                return false;
        }
        return true;
    }

    explicit DiffuserBlocks(fdnrev2_f& m) : model(m)
    {
        alignas(32) float lastOut[kDiffuserLanes] = {};
        for (int s = 0; s < kDiffuserLanes; ++s) {
            if (s < kDiffuserSlots) {
                const allpassm_f& line = lineOf(m, s);
                buffer[s] = line.buffer;
                size[s] = static_cast<std::int32_t>(line.size);
                read[s] = static_cast<std::int32_t>(line.readIndex);
                write[s] = static_cast<std::int32_t>(line.writeIndex);
                decay[s] = line.decay;
                lastOut[s] = line.lastOut;
            } else {
                size[s] = kBlock + 1;
                read[s] = write[s] = 0;
            }
        }
        for (int b = 0; b < kDiffuserBanks; ++b)
            last[b] = loadBlock(lastOut + kBlock * b);
    }

    ~DiffuserBlocks()
    {
        alignas(32) float lastOut[kDiffuserLanes];
        for (int b = 0; b < kDiffuserBanks; ++b)
            storeBlock(lastOut + kBlock * b, last[b]);
        for (int s = 0; s < kDiffuserSlots; ++s) {
            allpassm_f& line = lineOf(model, s);
            line.readIndex = read[s];
            line.writeIndex = write[s];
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
            Block lines[2][kDiffuserBanks][kBlock];  // at p, at q; y replaces at p
            readAll(wholeByLane, t0, lines);
            interpolate(at + t0, lines, std::make_integer_sequence<int, kDiffuserBanks>());
            runChains(lines[0], io + t0);
            for (int s = 0; s < kDiffuserLanes; s += kBlock) {
                advanceIndices(read + s, size + s);
                advanceIndices(write + s, size + s);
            }
        }
    }

private:
    // Where one modulation value's reads lie in a block.
    struct LaneReads {
        const std::int32_t* whole;  // its whole offsets, sample by sample
        std::int32_t lowest;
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

    HALLVERB_STEP void readAll(const std::int32_t (*wholeByLane)[kChunk], long t0,
                               Block (&lines)[2][kDiffuserBanks][kBlock]) const
    {
        LaneReads lane[4];
        for (int m = 0; m < 4; ++m) {
            const BlockInt whole = loadWholes(wholeByLane[m] + t0);
            const BlockInt lowest = lowestWhole(whole);
            lane[m] = {wholeByLane[m] + t0, firstWhole(lowest), allWithinOne(whole, lowest), aboveMask(whole, lowest)};
        }
        unrolled<kDiffuserLanes>([&](auto slot) {
            constexpr int s = decltype(slot)::value;
            Block& atP = lines[0][s / kBlock][s % kBlock];
            Block& atQ = lines[1][s / kBlock][s % kBlock];
            if constexpr (s < kDiffuserSlots) {
                readSlot(s, lane[slotModLane(s)], atP, atQ);
            } else {
                atP = zeroBlock();
                atQ = zeroBlock();
            }
        });
    }

    // readModulatedAt's two samples for each sample of the block. Lane j
    // reads p = read + j - whole[j], that is start + j or start + j - 1.
    HALLVERB_STEP void readSlot(int s, const LaneReads& lane, Block& atP, Block& atQ) const
    {
        const std::int32_t start = read[s] - lane.lowest;
        const float* from;
        float around[kBlock + 2];
        if (lane.withinOne && start >= 2 && start + kBlock <= size[s]) {
            from = buffer[s] + start;
        } else if (lane.withinOne) {
            from = gatherAround(s, start, around);
        } else {
            readEach(s, lane.whole, atP, atQ);
            return;
        }
        const Block a = loadBlock(from);
        const Block b = loadBlock(from - 1);
        const Block c = loadBlock(from - 2);
        atP = select(lane.above, b, a);
        atQ = select(lane.above, c, b);
    }

    // The samples at start - 2 ... start + kBlock - 1, each position taken
    // round the line as readModulatedAt's wrap takes it (a block of reads
    // that crosses the line's end); returns where start lands in `around`.
    [[gnu::noinline]] const float* gatherAround(int s, std::int32_t start, float (&around)[kBlock + 2]) const
    {
        long at = start - 2;
        while (at < 0)
            at += size[s];
        for (int i = 0; i < kBlock + 2; ++i, ++at) {
            if (at >= size[s])
                at -= size[s];
            around[i] = buffer[s][at];
        }
        return around + 2;
    }

    // readModulatedAt's positions sample by sample, where one modulation
    // value's offsets spread wider within the block.
    [[gnu::noinline]] void readEach(int s, const std::int32_t* whole, Block& atP, Block& atQ) const
    {
        float p[kBlock];
        float q[kBlock];
        for (int j = 0; j < kBlock; ++j) {
            const ReadPair r = wrappedRead(wrappedAdvance(read[s], j, size[s]), whole[j], size[s]);
            p[j] = buffer[s][r.p];
            q[j] = buffer[s][r.q];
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
        unrolled<kDiffuserSlots>([&](auto slot) {
            // Left and right of one position after the other.
            constexpr int k = decltype(slot)::value;
            constexpr int side = k % 2;
            constexpr int s = fdnrev2_f::kDiffusers * side + k / 2;
            const Block ys = y[s / kBlock][s % kBlock];
            const Block d = broadcastBlock(decay[s]);
            const Block w = add(mul(ys, d), x[side]);
            if (write[s] + kBlock <= size[s])
                storeBlock(buffer[s] + write[s], w);
            else
                writeAround(s, w);
            x[side] = sub(ys, mul(d, w));
        });
        joinPairs(x[0], x[1], io);
    }

    [[gnu::noinline]] void writeAround(int s, Block w) const
    {
        float v[kBlock];
        storeBlock(v, w);
        for (int j = 0; j < kBlock; ++j)
            buffer[s][wrappedAdvance(write[s], j, size[s])] = v[j];
    }

    fdnrev2_f& model;
    float* buffer[kDiffuserSlots];
    float decay[kDiffuserSlots];
    alignas(32) std::int32_t read[kDiffuserLanes];  // index state at the start of the current block
    alignas(32) std::int32_t write[kDiffuserLanes];
    alignas(32) std::int32_t size[kDiffuserLanes];
    Block last[kDiffuserBanks];  // lastOut, line blocks
};
