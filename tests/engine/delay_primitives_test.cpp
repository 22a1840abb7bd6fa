/*
 * Checks the engine's delay-line building blocks against hand-traced outputs and against a plain
 * model. It covers the flush of subnormal, infinite and NaN floats, checked over all 2^32 bit
 * patterns for the scalar form and each lane build the processor has, and the prime length rule.
 * It also covers the sizing, resizing, muting and processing of the plain, comb, modulated,
 * allpass and tap lines. Many tests first bring a line to a known state whose read position sits
 * away from 0, so a resize has to unwrap the content. A resize that fits the reserved capacity
 * must keep the array, and a failed allocation must print a message, throw bad_alloc and leave the
 * line as it was.
 */
#include "hallverb/delay_primitives.h"
#include "hallverb/kernel_path.h"
#include "hallverb/lanes.h"
#include "hallverb/late_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <vector>

using namespace hallverb;

namespace {

// Large enough that `new float[n]` fails at once with bad_array_new_length,
// never a size the kernel could overcommit.
constexpr long kUnallocatable = PTRDIFF_MAX / 4 + 1;

// Feeds each input through the line in order and collects the outputs; the line keeps its state,
// so successive calls carry on from one another.
std::vector<float> run(delay_f& line, const std::vector<float>& input)
{
    std::vector<float> out;
    for (float x : input)
        out.push_back(line.process(x));
    return out;
}

// Silence used to drain a line, so that its stored samples come out oldest first.
std::vector<float> zeros(std::size_t n)
{
    return std::vector<float>(n, 0.0f);
}

// A length-4 line whose oldest sample is 1 and newest 4, with the read
// position away from 0 so the copy has to unwrap it.
void fillOneToFour(delay_f& line)
{
    // Six writes into four slots wrap once, leaving the array as {3, 4, 1, 2} with index 6 mod 4 =
    // 2, so the oldest sample sits in the middle of the array.
    line.setsize(4);
    run(line, {9.0f, 9.0f, 1.0f, 2.0f, 3.0f, 4.0f});
    // A failed ASSERT here returns only from this helper; the calling test still carries on with
    // whatever state the line has.
    ASSERT_EQ(line.index, 2);
}

}  // namespace

// ------------------------------------------------------------ flushToZero

TEST(FlushToZero, KeepsZerosAndNormalsAndClearsTheRest)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        float out;
    } cases[] = {
        {1.0f, 1.0f},
        {-0.25f, -0.25f},
        {FLT_MIN, FLT_MIN},
        {-FLT_MIN, -FLT_MIN},
        {FLT_MAX, FLT_MAX},
        {std::nextafter(FLT_MIN, 0.0f), 0.0f},      // largest subnormal
        {std::numeric_limits<float>::denorm_min(), 0.0f},
        {-std::numeric_limits<float>::denorm_min(), 0.0f},
        {inf, 0.0f},
        {-inf, 0.0f},
        {nan, 0.0f},
        {-nan, 0.0f},
    };
    // No expected output is NaN, so EXPECT_EQ can compare every case; a NaN on both sides would
    // never compare equal.
    for (const Case& c : cases)
        EXPECT_EQ(flushToZero(c.in), c.out) << c.in;

    // +0 and -0 compare equal, so only signbit shows whether a zero kept its sign through the
    // flush.
    EXPECT_FALSE(std::signbit(flushToZero(0.0f)));
    EXPECT_TRUE(std::signbit(flushToZero(-0.0f)));  // zeros pass unchanged
}

namespace {

// Copying through memcpy is the defined way to read a float's bits; a pointer cast would break
// aliasing rules.
std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float fromBits(std::uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// What the rule says, from the standard library's classification.
std::uint32_t flushedByClass(std::uint32_t bits)
{
    // The expected result as a bit pattern: cleared classes become positive zero, while normals
    // and both zeros keep their exact bits, so -0 must stay -0.
    switch (std::fpclassify(fromBits(bits))) {
    case FP_SUBNORMAL:
    case FP_INFINITE:
    case FP_NAN:
        return 0u;
    default:
        return bits;
    }
}

}  // namespace

// Every form of the flush against the classification, for every one of the
// 2^32 patterns: signs, both zeros, every subnormal, NaN payloads and the
// class boundaries all included. The forms: the scalar loops', and each lane
// build's on four lanes and (AVX2, AVX-512) on eight, where this build and
// processor have them.
TEST(FlushToZero, EveryBitPatternMatchesItsClass)
{
    // Each form flushes a batch into out; scratch takes the output of the
    // width it does not check.
    struct Form {
        // The name is printed with the first failing pattern when this form disagrees with the
        // classification.
        std::string name;
        std::function<void(const float* in, float* out, float* scratch, long n)> run;
    };
    // The scalar form applies the single-value flush element by element and ignores scratch.
    std::vector<Form> forms{{"scalar", [](const float* in, float* out, float*, long n) {
                                 for (long i = 0; i < n; ++i)
                                     out[i] = flushToZero(in[i]);
                             }}};
#if defined(HALLVERB_LANES)
    using Flush = void (*)(const float*, float*, float*, long);
    // Each lane path paired with its batch flush; the AVX2 and AVX-512 entries exist only when
    // that build flag is defined.
    const std::pair<KernelPath, Flush> lanePaths[] = {
        {KernelPath::sse2, sse2::flushLanes},
#if defined(HALLVERB_LANES_AVX2)
        {KernelPath::avx2, avx2::flushLanes},
        {KernelPath::avx512, avx512::flushLanes},
#endif
    };
    for (const auto& [path, flushLanes] : lanePaths) {
        // A path the processor cannot run is skipped, with a note written in gtest's column layout
        // so the skip shows in the test output.
        if (!kernelPathAvailable(path)) {
            std::cerr << "[          ] this processor has no " << kernelPathName(path) << ": its flush is not checked\n";
            continue;
        }
        const std::string name = kernelPathName(path);
        // Structured bindings cannot be captured by a lambda before C++20, so the function pointer
        // is first copied to a plain local.
        const Flush f = flushLanes;
        // The batch flush writes its four-lane result through its second pointer and its
        // eight-lane result through its third; swapping out and scratch below puts the eight-lane
        // result where it is checked.
        forms.push_back({name + ", four lanes",
                         [f](const float* in, float* out, float* scratch, long n) { f(in, out, scratch, n); }});
        // The SSE2 path has only a four-lane form, so it adds one entry; the wider paths add two.
        if (path != KernelPath::sse2) {
            forms.push_back({name + ", eight lanes",
                             [f](const float* in, float* out, float* scratch, long n) { f(in, scratch, out, n); }});
        }
    }
#endif
    // 2^16 patterns per batch gives 2^16 batches over the whole 32-bit space, while each of the
    // three float buffers stays at 256 KiB.
    constexpr long kBatch = 1L << 16;
    std::vector<float> in(kBatch), out(kBatch), scratch(kBatch);
    std::vector<std::uint32_t> expected(kBatch);
    std::vector<std::uint64_t> mismatches(forms.size());
    std::vector<std::uint32_t> first(forms.size());
    // The counter is 64-bit so that the loop can reach 2^32 and stop; a 32-bit counter would wrap
    // to 0 and never end.
    for (std::uint64_t start = 0; start < (std::uint64_t{1} << 32); start += kBatch) {
        for (long k = 0; k < kBatch; ++k) {
            // The sum always fits in 32 bits: start is at most 2^32 - 2^16 and k is below 2^16.
            const std::uint32_t bits = static_cast<std::uint32_t>(start + k);
            in[k] = fromBits(bits);
            expected[k] = flushedByClass(bits);
        }
        for (std::size_t form = 0; form < forms.size(); ++form) {
            forms[form].run(in.data(), out.data(), scratch.data(), kBatch);
            // Comparing whole batches as bytes is the fast path and also tells +0 from -0; the
            // per-element scan runs only when a batch differs.
            if (std::memcmp(out.data(), expected.data(), sizeof(float) * kBatch) == 0)
                continue;
            for (long k = 0; k < kBatch; ++k) {
                // The post-increment counts every mismatch but records the pattern only when the
                // count was still 0, so first holds the lowest failing pattern.
                if (bitsOf(out[k]) != expected[k] && mismatches[form]++ == 0)
                    first[form] = static_cast<std::uint32_t>(start + k);
            }
        }
    }
    // Each form is reported on its own, so a fault in one lane build does not hide behind the
    // others.
    for (std::size_t form = 0; form < forms.size(); ++form)
        EXPECT_EQ(mismatches[form], 0u) << forms[form].name << ": first at 0x" << std::hex << first[form];
}

// ------------------------------------------------------------------ prime rule

TEST(PrimeRule, RaisesToTheNextLengthThatPasses)
{
    // Lengths that already pass come back unchanged (1, 2, 6373); others rise to the next passing
    // length, so 8 skips 9 and 10 and lands on 11, and 0 becomes 1.
    struct Case {
        long n;
        long expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 5}, {8, 11}, {9, 11}, {25, 29}, {48, 53}, {6370, 6373}, {6373, 6373}};
    for (const Case& c : cases)
        EXPECT_EQ(nextPrimeLength(c.n), c.expected) << c.n;
}

// ---------------------------------------------------------------- delay_f

TEST(DelayLine, DelaysByExactlyItsLength)
{
    delay_f line;
    line.setsize(3);
    // A sample written at step t comes out at step t + 3; the first three outputs are the zeros
    // the new line starts with.
    EXPECT_EQ(run(line, {1, 2, 3, 4, 5}), (std::vector<float>{0, 0, 0, 1, 2}));
}

TEST(DelayLine, ResizeKeepsTheNewestSamplesInOrder)
{
    // From 1, 2, 3, 4 oldest first: growing to 6 puts two zeros before all four, while shrinking
    // to 2 keeps only the newest, 3 and 4.
    struct Case {
        long newSize;
        std::vector<float> output;
    } cases[] = {
        {6, {0, 0, 1, 2, 3, 4}},
        {2, {3, 4}},
        {5, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        delay_f line;
        fillOneToFour(line);
        line.setsize(c.newSize);
        EXPECT_EQ(line.size, c.newSize);
        EXPECT_EQ(line.index, 0);
        EXPECT_EQ(run(line, zeros(c.output.size())), c.output) << "new size " << c.newSize;
    }
}

TEST(DelayLine, NonPositiveLengthLeavesTheLineAsItIs)
{
    // Zero and negative lengths must keep the array, the length and the stored samples exactly as
    // they were.
    for (long n : {0L, -1L, -480L}) {
        delay_f line;
        fillOneToFour(line);
        const float* before = line.buffer;
        line.setsize(n);
        EXPECT_EQ(line.buffer, before);
        EXPECT_EQ(line.size, 4);
        EXPECT_EQ(run(line, zeros(4)), (std::vector<float>{1, 2, 3, 4}));
    }
}

TEST(DelayLine, MuteClearsContentAndRewinds)
{
    delay_f line;
    fillOneToFour(line);
    line.mute();
    EXPECT_EQ(line.index, 0);
    // After the mute the line is all zeros from index 0, so the 5 fed in at the first step emerges
    // four steps later.
    EXPECT_EQ(run(line, {5, 0, 0, 0, 0}), (std::vector<float>{0, 0, 0, 0, 5}));
}

TEST(DelayLine, ConstructionState)
{
    // A default line has no array and length 0; muting it must not touch a null buffer.
    delay_f line;
    EXPECT_EQ(line.buffer, nullptr);
    EXPECT_EQ(line.size, 0);
    EXPECT_FALSE(line.hasBuffer());
    line.mute();  // a line without buffer is left alone
    EXPECT_EQ(line.buffer, nullptr);
}

// ------------------------------------------- resize to the current length

// Re-applying the same length (every configuration pass does) must neither
// allocate nor disturb the signal.
TEST(SameLengthResize, KeepsBufferAndPositionOfContentKeepingLines)
{
    // Three writes leave index 3 and two unwritten zeros, which come out first before 1, 2, 3.
    delay_f delay;
    delay.setsize(5);
    run(delay, {1, 2, 3});
    const float* delayBuffer = delay.buffer;
    delay.setsize(5);
    EXPECT_EQ(delay.buffer, delayBuffer);
    EXPECT_EQ(delay.index, 3);
    EXPECT_EQ(run(delay, zeros(5)), (std::vector<float>{0, 0, 1, 2, 3}));

    // Distinctive values are set directly on the comb, so that any reset of content, index or
    // damping would show.
    comb_f comb;
    comb.setsize(4);
    comb.buffer[2] = 0.5f;
    comb.index = 1;
    comb.dampState = 0.25f;
    const float* combBuffer = comb.buffer;
    comb.setsize(4);
    EXPECT_EQ(comb.buffer, combBuffer);
    EXPECT_EQ(comb.index, 1);
    EXPECT_EQ(comb.dampState, 0.25f);
    EXPECT_EQ(comb.buffer[2], 0.5f);

    // push returns the slot it wrote; tap(slot, k) reads the sample written k pushes before that
    // slot.
    delayline_f taps;
    taps.setsize(4);
    for (float x : {1.0f, 2.0f, 3.0f})
        taps.push(x);
    const float* tapBuffer = taps.buffer;
    const long position = taps.position;
    taps.setsize(4);
    EXPECT_EQ(taps.buffer, tapBuffer);
    EXPECT_EQ(taps.position, position);
    const long slot = taps.push(4.0f);
    EXPECT_EQ(taps.tap(slot, 1), 3.0f);
    EXPECT_EQ(taps.tap(slot, 3), 1.0f);
}

// --------------------------------------------- resizes within a capacity

namespace {

// One capacity scenario; the read position is away from 0 whenever a resize arrives, so the
// content has to be unwrapped.
struct CapacityCase {
    const char* what;
    long reserved;  // capacity reserved before the first sizing (0: none)
    std::vector<long> sizes;  // lengths applied in turn, with signal between
};

// Lengths in turn, each followed by a stretch of signal, so the read position
// sits away from 0 when the next resize comes.
const CapacityCase kCapacityCases[] = {
    {"grow within capacity", 16, {5, 9}},
    {"shrink within capacity", 16, {9, 4}},
    {"shrink to one sample", 16, {9, 1}},
    {"grow to exactly the capacity", 16, {3, 16}},
    {"shrink, then grow back over stale slots", 16, {12, 3, 14, 7, 16}},
    {"first sizing inside a reservation", 16, {6}},
    {"grow past the capacity", 8, {5, 12, 6}},
    {"no reservation: the capacity is the largest length so far", 0, {10, 4, 10, 7}},
};

// The content rule written out plainly, with nothing shared with the
// lines: the samples oldest first; a resize keeps the newest that fit, puts
// silence before them and (for the comb) flushes them and restarts damping.
struct LineModel {
    // The front of samples is the oldest value; process removes it and appends one, so the length
    // stays fixed between resizes.
    std::vector<float> samples;
    bool comb = false;
    float feedback = 0.0f, dampGain = 0.0f, dampPole = 0.0f, dampState = 0.0f;

    void setsize(long n)
    {
        // For example, {1, 2, 3, 4} resized to 6 keeps all four behind two zeros, while a resize
        // to 2 keeps the last two. Every case uses positive lengths.
        const std::size_t m = samples.size();
        const std::size_t kept = std::min(static_cast<std::size_t>(n), m);
        std::vector<float> next(static_cast<std::size_t>(n) - kept, 0.0f);
        for (std::size_t j = m - kept; j < m; ++j)
            next.push_back(comb ? flushToZero(samples[j]) : samples[j]);
        samples = next;
        if (comb)
            dampState = 0.0f;
    }

    float process(float x)
    {
        // For a comb the output is flushed before it feeds the one-pole damping, and the damped
        // value times feedback is written back together with the input.
        float y = samples.front();
        samples.erase(samples.begin());
        if (comb) {
            y = flushToZero(y);
            dampState = y * dampGain + dampState * dampPole;
            samples.push_back(x + dampState * feedback);
        } else {
            samples.push_back(x);
        }
        return y;
    }
};

// These overloads give the template one spelling for a single step on either line type.
float step(delay_f& line, float x)
{
    return line.process(x);
}

float step(comb_f& line, float x)
{
    return line.process(x);
}

// This does nothing for a plain line, so the template also compiles for delay_f; it is only called
// when the comb flag is set.
void setCombGains(delay_f&, float, float, float) {}

void setCombGains(comb_f& comb, float feedback, float dampGain, float dampPole)
{
    comb.feedback = feedback;
    comb.dampGain = dampGain;
    comb.dampPole = dampPole;
}

// Reads from index forward and wraps modulo size. After fillOneToFour, for example, {3, 4, 1, 2}
// at index 2 reads as 1, 2, 3, 4.
template <class Line>
std::vector<float> oldestFirst(const Line& line)
{
    std::vector<float> v;
    for (long j = 0; j < line.size; ++j)
        v.push_back(line.buffer[(line.index + j) % line.size]);
    return v;
}

// Runs the case on a line and on the model: the content after each resize
// and every output sample must agree, and a resize that fits the capacity
// must keep the array.
template <class Line>
void expectContentRule(const CapacityCase& c, bool comb)
{
    Line line;
    LineModel model;
    model.comb = comb;
    if (comb) {
        // Feedback and damping on, so the damping state matters.
        setCombGains(line, 0.5f, 0.75f, 0.25f);
        model.feedback = 0.5f;
        model.dampGain = 0.75f;
        model.dampPole = 0.25f;
    }
    if (c.reserved > 0)
        line.reserve(c.reserved);

    // Every input gets a new value, so a sample played back out of order or repeated shows up as a
    // mismatch.
    float next = 1.0f;
    for (long n : c.sizes) {
        const float* before = line.buffer;
        const long capacityBefore = line.capacity;
        line.setsize(n);
        model.setsize(n);

        // The array must stay only when the line already had one and the new length fits its
        // capacity; a first sizing without a reservation, or growth past the capacity, may
        // allocate.
        if (before != nullptr && n <= capacityBefore) {
            EXPECT_EQ(line.buffer, before) << c.what << ", length " << n;
            EXPECT_EQ(line.capacity, capacityBefore) << c.what << ", length " << n;
        }
        EXPECT_GE(line.capacity, line.size) << c.what;
        ASSERT_EQ(line.size, n) << c.what;
        EXPECT_EQ(line.index, 0) << c.what;
        EXPECT_EQ(oldestFirst(line), model.samples) << c.what << ", length " << n;

        // Long enough to wrap, plus a few so the position ends away from 0.
        for (long i = 0; i < n + 3; ++i, next += 1.0f)
            ASSERT_EQ(step(line, next), model.process(next)) << c.what << ", length " << n << ", sample " << i;
    }
}

}  // namespace

// Every capacity scenario is run on a plain line, with the model's comb behaviour off.
TEST(CapacityReuse, DelayResizesFollowTheContentRuleAndKeepTheArray)
{
    for (const CapacityCase& c : kCapacityCases)
        expectContentRule<delay_f>(c, false);
}

// The same scenarios are run with feedback and damping on, so the comb's flush and its damping
// restart are checked at every resize.
TEST(CapacityReuse, CombResizesFollowTheContentRuleAndKeepTheArray)
{
    for (const CapacityCase& c : kCapacityCases)
        expectContentRule<comb_f>(c, true);
}

TEST(CapacityReuse, CombFlushesAndRestartsDampingInPlace)
{
    // The reserved capacity of 8 makes the later resize from 3 to 4 fit, so it must happen in
    // place.
    comb_f comb;
    comb.reserve(8);
    comb.setsize(3);
    const float* buffer = comb.buffer;
    comb.buffer[0] = 1.0f;
    comb.buffer[1] = std::numeric_limits<float>::denorm_min();
    comb.buffer[2] = std::numeric_limits<float>::infinity();
    comb.dampState = 0.5f;
    comb.setsize(4);
    EXPECT_EQ(comb.buffer, buffer);
    EXPECT_EQ(comb.index, 0);
    EXPECT_EQ(comb.dampState, 0.0f);
    // The old content 1, denorm_min, inf is kept behind one zero; the flush clears the last two
    // values, which leaves {0, 1, 0, 0}.
    EXPECT_EQ((std::vector<float>(comb.buffer, comb.buffer + 4)), (std::vector<float>{0, 1, 0, 0}));
}

TEST(CapacityReuse, ReserveKeepsLengthContentAndPosition)
{
    // A reservation below the current length does nothing; a larger one grows only the capacity
    // and leaves length, index and stored samples alone.
    delay_f delay;
    fillOneToFour(delay);
    delay.reserve(3);  // below the length: nothing to do
    EXPECT_EQ(delay.capacity, 4);
    delay.reserve(32);
    EXPECT_EQ(delay.capacity, 32);
    EXPECT_EQ(delay.size, 4);
    EXPECT_EQ(delay.index, 2);
    EXPECT_EQ(run(delay, zeros(4)), (std::vector<float>{1, 2, 3, 4}));

    comb_f comb;
    comb.setsize(4);
    comb.buffer[3] = 0.5f;
    comb.index = 1;
    comb.dampState = 0.25f;
    comb.reserve(10);
    EXPECT_EQ(comb.capacity, 10);
    EXPECT_EQ(comb.size, 4);
    EXPECT_EQ(comb.index, 1);
    EXPECT_EQ(comb.dampState, 0.25f);
    EXPECT_EQ(comb.buffer[3], 0.5f);
}

TEST(CapacityReuse, FailedReserveReportsAndLeavesTheLineUnchanged)
{
    // A reservation this large fails at once, so the test exercises the failure path and never an
    // overcommitted allocation.
    const long n = kUnallocatable;

    delay_f delay;
    fillOneToFour(delay);
    const float* delayBuffer = delay.buffer;
    testing::internal::CaptureStderr();
    EXPECT_THROW(delay.reserve(n), std::bad_alloc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "delay::reserve(" + std::to_string(n) + ") bad_alloc\n");
    EXPECT_EQ(delay.buffer, delayBuffer);
    EXPECT_EQ(delay.capacity, 4);
    // The old array still plays out 1, 2, 3, 4, so the failed reservation disturbed neither the
    // content nor the position.
    EXPECT_EQ(run(delay, zeros(4)), (std::vector<float>{1, 2, 3, 4}));

    comb_f comb;
    comb.setsize(4);
    const float* combBuffer = comb.buffer;
    testing::internal::CaptureStderr();
    EXPECT_THROW(comb.reserve(n), std::bad_alloc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "comb::reserve(" + std::to_string(n) + ") bad_alloc\n");
    EXPECT_EQ(comb.buffer, combBuffer);
    EXPECT_EQ(comb.capacity, 4);
}

// ----------------------------------------------------------------- comb_f

TEST(CombLine, ResizeFlushesKeptSamplesAndRestartsDamping)
{
    // Same content rule as the in-place case above, this time with no reservation, so the resize
    // from 3 to 4 may move to a new array.
    comb_f comb;
    comb.setsize(3);
    comb.buffer[0] = 1.0f;
    comb.buffer[1] = std::numeric_limits<float>::denorm_min();
    comb.buffer[2] = std::numeric_limits<float>::infinity();
    comb.dampState = 0.5f;
    comb.setsize(4);
    EXPECT_EQ(comb.index, 0);
    EXPECT_EQ(comb.dampState, 0.0f);
    EXPECT_EQ((std::vector<float>(comb.buffer, comb.buffer + 4)), (std::vector<float>{0, 1, 0, 0}));
}

TEST(CombLine, StepFeedsBackTheDampedOutput)
{
    // The impulse comes out after two steps at 1. With a damp gain of 1 and pole 0 it is written
    // back as 0.5, which comes out two steps later.
    comb_f comb;
    comb.setsize(2);
    comb.feedback = 0.5f;
    comb.dampGain = 1.0f;
    comb.dampPole = 0.0f;
    std::vector<float> out;
    for (float x : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
        out.push_back(comb.process(x));
    EXPECT_EQ(out, (std::vector<float>{0, 0, 1, 0, 0.5f, 0}));

    // A mute clears the damping state as well as the samples, so silence in gives exactly 0 out.
    comb.mute();
    EXPECT_EQ(comb.index, 0);
    EXPECT_EQ(comb.dampState, 0.0f);
    EXPECT_EQ(comb.process(0.0f), 0.0f);
}

// ------------------------------------------------- delaym_f and allpassm_f

template <class Line>
class ModulatedLine : public ::testing::Test {};
using ModulatedLineTypes = ::testing::Types<delaym_f, allpassm_f>;
// Each typed test runs once for the plain modulated line and once for the modulated allpass.
TYPED_TEST_SUITE(ModulatedLine, ModulatedLineTypes);

TYPED_TEST(ModulatedLine, SizesFromLengthAndRange)
{
    // The size is n plus the range, and a negative mod gives range 0. Every row also has readIndex
    // equal to twice the range modulo the size: 20 in 110, but 20 mod 10 = 0.
    struct Case {
        long n, mod;
        long size, range, readIndex;
    } cases[] = {
        {100, 10, 110, 10, 20},
        {5, 10, 10, 5, 0},  // range as long as the line: start wraps to 0
        {10, -3, 10, 0, 0},
        {1, 1, 2, 1, 0},
    };
    for (const auto& c : cases) {
        TypeParam line;
        line.setsize(c.n, c.mod);
        EXPECT_EQ(line.size, c.size) << c.n << "," << c.mod;
        EXPECT_EQ(line.modDepth, c.range);
        EXPECT_EQ(line.modDepthF, static_cast<float>(c.range));
        EXPECT_EQ(line.readIndex, c.readIndex);
        EXPECT_EQ(line.writeIndex, 0);
        EXPECT_EQ(line.lastOut, 0.0f);
    }
}

// The length stays at the first sizing's 50 + 5 = 55.
TYPED_TEST(ModulatedLine, NonPositiveLengthChangesNothing)
{
    TypeParam line;
    line.setsize(50, 5);
    const float* before = line.buffer;
    line.setsize(0, 5);
    line.setsize(-7, 5);
    EXPECT_EQ(line.buffer, before);
    EXPECT_EQ(line.size, 55);
}

TYPED_TEST(ModulatedLine, MuteRestoresTheStartingPositions)
{
    // Length 5 with range 10 covers the start that wraps to 0. After 37 steps have moved the
    // positions, a mute must restore the start and clear every slot.
    for (long n : {100L, 5L}) {
        TypeParam line;
        line.setsize(n, 10);
        const long start = line.readIndex;
        for (int i = 0; i < 37; ++i)
            line.process(1.0f, 1.0f);
        line.mute();
        EXPECT_EQ(line.readIndex, start);
        EXPECT_LT(line.readIndex, line.size);
        EXPECT_EQ(line.writeIndex, 0);
        EXPECT_EQ(line.lastOut, 0.0f);
        for (long i = 0; i < line.size; ++i)
            ASSERT_EQ(line.buffer[i], 0.0f);
    }
}

// Unity writes for a plain line, a real coefficient for an allpass, so the
// stored signal shows in what comes out.
void letSignalThrough(delaym_f& line)
{
    // A write gain of 1 stores the input unscaled, so the reused and the fresh line hold the same
    // signal.
    line.gain = 1.0f;
}

void letSignalThrough(allpassm_f& line)
{
    line.setCoefficient(0.5f);
}

// A modulated line resized within the array it has is cleared in place and
// then behaves exactly like a line sized afresh: same reads, same writes.
template <class Line>
void expectResizeWithinCapacityActsAfresh(const char* what)
{
    struct Step {
        long n, mod;
    };
    // The largest step, 25 + 30 = 55, still fits the 64 + 16 = 80 reserved by the first sizing, so
    // no step may reallocate.
    const std::vector<Step> steps = {{40, 8}, {12, 8}, {40, 8}, {25, 30}, {5, 2}, {33, 8}};

    Line reused;
    letSignalThrough(reused);
    reused.setsize(64, 16);  // room for every step below
    const float* array = reused.buffer;
    float next = 1.0f;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(what) + " " + std::to_string(step.n) + "/" + std::to_string(step.mod));
        reused.setsize(step.n, step.mod);
        Line fresh;
        letSignalThrough(fresh);
        fresh.setsize(step.n, step.mod);
        EXPECT_EQ(reused.buffer, array);
        EXPECT_EQ(reused.capacity, 80);
        EXPECT_EQ(reused.size, fresh.size);
        EXPECT_EQ(reused.readIndex, fresh.readIndex);
        EXPECT_EQ(reused.writeIndex, fresh.writeIndex);
        EXPECT_EQ(reused.lastOut, fresh.lastOut);
        for (long i = 0; i < reused.size; ++i)
            ASSERT_EQ(reused.buffer[i], 0.0f) << i;

        // Long enough to wrap, leaving signal behind for the next resize.
        for (long i = 0; i < 2 * step.n + 3; ++i, next += 1.0f) {
            // The mod swings between 0.5 and 1.5, so the reads fall on fractional positions and
            // also exercise the interpolation.
            const float mod = 1.0f + 0.5f * std::sin(0.1f * static_cast<float>(i));
            ASSERT_EQ(reused.process(next, mod), fresh.process(next, mod)) << "sample " << i;
        }
    }
}

TEST(CapacityReuse, ModulatedLinesResizedWithinTheirArrayActAsFreshOnes)
{
    expectResizeWithinCapacityActsAfresh<delaym_f>("delaym");
    expectResizeWithinCapacityActsAfresh<allpassm_f>("allpassm");
}

// At whole-sample delays the allpass interpolator selects one sample exactly,
// so an impulse comes out untouched, n + (m - 1) x range samples later.
TEST(ModulatedDelay, ImpulseEmergesAfterTheModulatedLength)
{
    struct Case {
        float mod;
        long delay;
    } cases[] = {{1.0f, 100}, {0.0f, 90}, {0.5f, 95}, {1.5f, 105}, {1.9f, 109}};
    for (const Case& c : cases) {
        delaym_f line;
        line.gain = 1.0f;
        line.setsize(100, 10);
        line.mute();
        for (long t = 0; t < 300; ++t) {
            const float y = line.process(t == 0 ? 1.0f : 0.0f, c.mod);
            ASSERT_EQ(y, t == c.delay ? 1.0f : 0.0f) << "m " << c.mod << " t " << t;
        }
    }
}

TEST(ModulatedDelay, WritesScaledByGain)
{
    // At mod 1 the delay is just the length, 3, so the input 2 scaled by 0.25 comes out as 0.5 at
    // the fourth step; lastOut holds the latest output.
    delaym_f line;
    line.gain = 0.25f;
    line.setsize(3, 1);
    std::vector<float> out;
    for (float x : {2.0f, 0.0f, 0.0f, 0.0f})
        out.push_back(line.process(x, 1.0f));
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0.5f}));
    EXPECT_EQ(line.lastOut, 0.5f);
}

TEST(ModulatedAllpass, PassesConstantInputAtUnitGain)
{
    struct Case {
        float g;
        float mod;
    } cases[] = {{0.6f, 1.0f}, {-0.78f, 1.0f}, {0.3f, 1.37f}, {-0.9f, 0.61f}};
    for (const Case& c : cases) {
        allpassm_f ap;
        ap.setsize(40, 8);
        ap.setCoefficient(c.g);
        float y = 0.0f;
        // 40000 samples is long enough for the start-up transient to die away, leaving the
        // allpass's unit gain for constant input.
        for (int i = 0; i < 40000; ++i)
            y = ap.process(1.0f, c.mod);
        EXPECT_NEAR(y, 1.0f, 1e-5f) << "g " << c.g << " m " << c.mod;
    }
}

// At a coefficient of +-1 the memory sums the input up unheard; a coefficient
// leaving +-1 must not let it out (the allpass starts again from silence),
// while any other change keeps what the memory holds.
TEST(ModulatedAllpass, LeavingUnitCoefficientStartsFromSilence)
{
    struct Case {
        float from, to;
        bool cleared;
    } cases[] = {{1.0f, 0.5f, true}, {-1.0f, -0.9f, true}, {1.0f, -1.0f, true},
                 {0.9f, 0.5f, false}, {-0.99f, 0.2f, false}};
    for (const Case& c : cases) {
        allpassm_f ap;
        ap.setsize(40, 8);
        ap.setCoefficient(c.from);
        float in = 1.0f;
        // The input alternates in sign and slowly decays, so the memory holds non-zero state when
        // the coefficient changes.
        for (int i = 0; i < 4000; ++i, in = -in * 0.999f)
            ap.process(in, 1.0f);

        ap.setCoefficient(c.to);
        float loudest = 0.0f;
        for (int i = 0; i < 100; ++i)
            loudest = std::max(loudest, std::abs(ap.process(0.0f, 1.0f)));
        if (c.cleared)
            EXPECT_EQ(loudest, 0.0f) << c.from << " to " << c.to;
        else
            EXPECT_GT(loudest, 0.0f) << c.from << " to " << c.to;
        // Whether or not the memory was cleared, decay follows the new coefficient.
        EXPECT_EQ(ap.decay, c.to);
    }
}

TEST(ModulatedAllpass, MuteCopiesFeedbackIntoDecay)
{
    allpassm_f ap;
    ap.setsize(10, 2);
    ap.feedback = 0.5f;
    ap.decay = -0.1f;
    // The mute replaces decay with the current feedback value.
    ap.mute();
    EXPECT_EQ(ap.decay, 0.5f);
}

// ------------------------------------------------------------ delayline_f

TEST(TapLine, TapsReadEarlierWritesAndProcessReturnsTheOldest)
{
    delayline_f line;
    line.setsize(5);
    long slot = 0;
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f})
        slot = line.push(x);
    EXPECT_EQ(line.tap(slot, 0), 4.0f);
    EXPECT_EQ(line.tap(slot, 1), 3.0f);
    EXPECT_EQ(line.tap(slot, 3), 1.0f);
    // Four pushes into five slots leave one slot never written, which reads as 0.
    EXPECT_EQ(line.tap(slot, 4), 0.0f);

    EXPECT_EQ(line.process(5.0f), 0.0f);
    // The first process writes the fifth sample and returns the unwritten slot; the next returns
    // the first push, written five steps earlier.
    EXPECT_EQ(line.process(6.0f), 1.0f);  // written size steps earlier
}

TEST(TapLine, ResizeKeepsTheNewestByAge)
{
    // The expected layouts put the newest sample at slot 0 and older ones after it, with zeros
    // filling the slots beyond the kept samples.
    struct Case {
        long newSize;
        std::vector<float> buffer;
    } cases[] = {
        {2, {4, 3}},
        {3, {4, 3, 2}},
        {6, {0, 0, 4, 3, 2, 1}},
    };
    // The same layout whether the line gets a new array or, having been
    // longer before (stale samples in the spare slots), rearranges in place.
    for (const long spare : {0L, 8L}) {
        for (const Case& c : cases) {
            delayline_f line;
            // An earlier sizing to 8 filled with 7s leaves spare capacity with stale values; no 7
            // may appear in the rearranged result.
            if (spare > 0) {
                line.setsize(spare);
                for (long i = 0; i < spare; ++i)
                    line.push(7.0f);
            }
            line.setsize(4);
            for (float x : {9.0f, 9.0f, 1.0f, 2.0f, 3.0f, 4.0f})
                line.push(x);
            const float* before = line.buffer;
            line.setsize(c.newSize);
            EXPECT_EQ(line.position, 0);
            EXPECT_EQ((std::vector<float>(line.buffer, line.buffer + c.newSize)), c.buffer)
                << c.newSize << ", spare " << spare;
            if (spare > 0) {
                EXPECT_EQ(line.buffer, before) << "rearranged in place";
            }
            EXPECT_GE(line.capacity, line.size);
        }
    }
}

TEST(TapLine, FirstSizingKeepsPosition)
{
    delayline_f line;
    // The position is set while the line has no array yet; the first sizing must keep it and not
    // reset it.
    line.position = 3;
    line.setsize(8);
    EXPECT_EQ(line.size, 8);
    EXPECT_EQ(line.position, 3);
}

TEST(TapLine, MuteKeepsTheWritePosition)
{
    delayline_f muted, untouched;
    muted.setsize(7);
    untouched.setsize(7);
    for (float x : {1.0f, 2.0f, 3.0f}) {
        muted.push(x);
        untouched.push(x);
    }
    // The mute clears the samples but keeps the write position, so the next push lands in the same
    // slot as on the untouched line, and tap 1 reads 0.
    muted.mute();
    EXPECT_EQ(muted.position, untouched.position);
    const long slot = muted.push(5.0f);
    EXPECT_EQ(slot, untouched.push(5.0f));
    EXPECT_EQ(muted.tap(slot, 1), 0.0f);
}

TEST(TapLine, MillisecondsToLength)
{
    struct Case {
        float ms, rate;
        long plain, prime;
    } cases[] = {
        {1.0f, 48000.0f, 48, 53},
        {0.1f, 10000.0f, 1, 1},
        {0.2f, 10000.0f, 2, 2},
        {2.0f, 4500.0f, 9, 11},
    };
    for (const Case& c : cases) {
        delayline_f line;
        line.setSampleRate(c.rate);
        EXPECT_EQ(line.getSampleRate(), c.rate);
        EXPECT_FALSE(line.getPrimeMode());
        // 1 ms at 48000 Hz is 48 samples, which prime mode raises to 53; 2 ms at 4500 Hz is 9,
        // raised to 11.
        EXPECT_EQ(line.p_(c.ms), c.plain) << c.ms << " ms at " << c.rate;
        line.setPrimeMode(true);
        EXPECT_EQ(line.p_(c.ms), c.prime) << c.ms << " ms at " << c.rate;
    }
}

// ------------------------------------------------------- allocation failure

namespace {

template <class Resize, class Line>
void expectFailedResize(Line& line, Resize resize, const std::string& message)
{
    // The buffer and length are taken before the call, so it can be shown afterwards that the
    // failed resize left both in place.
    const float* buffer = line.buffer;
    const long size = line.size;
    testing::internal::CaptureStderr();
    EXPECT_THROW(resize(line), std::bad_alloc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
    EXPECT_EQ(line.buffer, buffer);
    EXPECT_EQ(line.size, size);
}

// The exact stderr text expected on failure: the line's name, the printed length and "bad_alloc".
std::string message(const char* name, long printed)
{
    return std::string(name) + "::setsize(" + std::to_string(printed) + ") bad_alloc\n";
}

}  // namespace

TEST(AllocationFailure, ReportsAndLeavesEveryLineUnchanged)
{
    const long n = kUnallocatable;

    delay_f delay;
    delay.setsize(4);
    expectFailedResize(delay, [n](delay_f& l) { l.setsize(n); }, message("delay", n));

    comb_f comb;
    comb.setsize(4);
    expectFailedResize(comb, [n](comb_f& l) { l.setsize(n); }, message("comb", n));

    delayline_f taps;
    taps.setsize(4);
    expectFailedResize(taps, [n](delayline_f& l) { l.setsize(n); }, message("delayline", n));

    delaym_f modulated;
    modulated.setsize(20, 4);
    // The printed length includes the range of 10. The earlier sizing's readIndex of 8 (twice its
    // range of 4) and its modDepth survive the failure.
    expectFailedResize(modulated, [n](delaym_f& l) { l.setsize(n, 10); }, message("delaym", n + 10));
    EXPECT_EQ(modulated.readIndex, 8);
    EXPECT_EQ(modulated.modDepth, 4);

    allpassm_f allpass;
    // The allpass was never sized, so after the failed resize it must still have no array.
    expectFailedResize(allpass, [n](allpassm_f& l) { l.setsize(n, 10); }, message("allpassm", n + 10));
    EXPECT_EQ(allpass.buffer, nullptr);
}
