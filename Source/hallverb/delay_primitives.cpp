#include "hallverb/delay_primitives.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

namespace hallverb {

namespace {

// Allocates the new array before the line is touched, so a failure leaves the
// line as it was. The message names the class and the length asked for.
float* allocateZeroed(long n, const char* lineName, long reportedLength, const char* operation = "setsize")
{
    try {
        return new float[n]();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s::%s(%ld) bad_alloc\n", lineName, operation, reportedLength);
        throw;
    }
}

void zero(float* buffer, long size)
{
    if (buffer != nullptr && size != 0)
        std::fill(buffer, buffer + size, 0.0f);
}

// Copies a circular line read from `oldest` (oldest sample first) into a new
// line of length n, read from position 0: the newest min(n, m) samples land at
// the end, so a shrink drops the oldest and a growth lets silence out first.
template <class Transform>
void copyOldestFirst(const float* from, long m, long oldest, float* to, long n, Transform transform)
{
    const long kept = std::min(n, m);
    const long dropped = m - kept;
    long src = oldest + dropped;
    if (src >= m)
        src -= m;
    for (long j = 0; j < kept; ++j) {
        to[n - kept + j] = transform(from[src]);
        if (++src >= m)
            src = 0;
    }
}

// copyOldestFirst within one array: the line of length m, oldest sample at
// `oldest`, becomes a line of length n <= capacity read from position 0 with
// the newest min(n, m) samples (transformed) at the end and zeros before them.
template <class Transform>
void rearrangeInPlace(float* buffer, long m, long oldest, long n, Transform transform)
{
    std::rotate(buffer, buffer + oldest, buffer + m);  // oldest first
    const long kept = std::min(n, m);
    const long dropped = m - kept;
    if (n >= m)
        std::move_backward(buffer, buffer + m, buffer + n);
    else
        std::move(buffer + dropped, buffer + m, buffer);
    std::fill(buffer, buffer + (n - kept), 0.0f);
    std::transform(buffer + (n - kept), buffer + n, buffer + (n - kept), transform);
}

// A line of length `size` moved into a larger array: positions are kept, the
// new room is silent.
float* grownCopy(const float* buffer, long size, long capacity, const char* lineName)
{
    float* fresh = allocateZeroed(capacity, lineName, capacity, "reserve");
    if (buffer != nullptr && size > 0)
        std::copy(buffer, buffer + size, fresh);
    return fresh;
}

// Grows a line's array to hold n samples, keeping the stored ones where they are.
template <class Line>
void reserveCapacity(Line& line, long n, const char* lineName)
{
    if (n <= line.capacity)
        return;
    float* fresh = grownCopy(line.buffer, line.size, n, lineName);
    delete[] line.buffer;
    line.buffer = fresh;
    line.capacity = n;
}

float keep(float s)
{
    return s;
}

}  // namespace

bool passesPrimeTest(long m)
{
    if (m == 2)
        return true;
    if (m % 2 == 0)
        return false;
    for (long d = 3; d <= m / d; d += 2) {
        if (m % d == 0)
            return false;
    }
    return true;
}

long nextPrimeLength(long n)
{
    long m = n;
    while (!passesPrimeTest(m))
        ++m;
    return m;
}

// ---------------------------------------------------------------- delay_f

delay_f::~delay_f()
{
    delete[] buffer;
}

void delay_f::setsize(long n)
{
    if (n <= 0)
        return;
    if (hasBuffer() && n == size)
        return;  // nothing to move; keeps the audio path allocation-free
    if (buffer != nullptr && n <= capacity) {
        // The same content as a fresh array would get, arranged where it is.
        rearrangeInPlace(buffer, size, index, n, keep);
        size = n;
        index = 0;
        return;
    }
    float* fresh = allocateZeroed(n, "delay", n);
    if (hasBuffer())
        copyOldestFirst(buffer, size, index, fresh, n, keep);
    delete[] buffer;
    buffer = fresh;
    size = n;
    index = 0;
    capacity = n;
}

void delay_f::reserve(long n)
{
    reserveCapacity(*this, n, "delay");
}

void delay_f::mute()
{
    if (!hasBuffer())
        return;
    zero(buffer, size);
    index = 0;
}

// ---------------------------------------------------------------- comb_f

comb_f::~comb_f()
{
    delete[] buffer;
}

void comb_f::setsize(long n)
{
    if (n <= 0)
        return;
    if (hasBuffer() && n == size)
        return;
    if (buffer != nullptr && n <= capacity) {
        rearrangeInPlace(buffer, size, index, n, flushToZero);
        size = n;
        index = 0;
        dampState = 0.0f;
        return;
    }
    float* fresh = allocateZeroed(n, "comb", n);
    if (hasBuffer())
        copyOldestFirst(buffer, size, index, fresh, n, flushToZero);
    delete[] buffer;
    buffer = fresh;
    size = n;
    index = 0;
    dampState = 0.0f;
    capacity = n;
}

void comb_f::reserve(long n)
{
    reserveCapacity(*this, n, "comb");
}

void comb_f::mute()
{
    if (!hasBuffer())
        return;
    zero(buffer, size);
    dampState = 0.0f;
    index = 0;
}

// ------------------------------------------------- delaym_f and allpassm_f

namespace {

long limitedRange(long n, long mod)
{
    return std::clamp(mod, 0L, n);
}

// The buffer is n + range long; a range as long as the line itself would put
// the starting read position 2 x range at the very end, one past the buffer.
long startingReadIndex(long modDepth, long size)
{
    const long start = 2 * modDepth;
    return start >= size ? 0 : start;
}

// n + range, saturated: a line that long can never be allocated anyway.
long totalLength(long n, long range)
{
    return range > LONG_MAX - n ? LONG_MAX : n + range;
}

template <class Line>
void resizeModulated(Line& line, long n, long mod, const char* lineName)
{
    if (n <= 0)
        return;
    const long range = limitedRange(n, mod);
    const long total = totalLength(n, range);
    if (total == LONG_MAX) {
        std::fprintf(stderr, "%s::setsize(%ld) bad_alloc\n", lineName, total);
        throw std::bad_array_new_length();
    }
    if (line.buffer != nullptr && total <= line.capacity) {
        // Cleared, exactly as a fresh array would be, where it already is.
        zero(line.buffer, total);
    } else {
        float* fresh = allocateZeroed(total, lineName, total);
        delete[] line.buffer;
        line.buffer = fresh;
        line.capacity = total;
    }
    line.size = total;
    line.modDepth = range;
    line.modDepthF = static_cast<float>(range);
    line.readIndex = startingReadIndex(range, total);
    line.writeIndex = 0;
    line.lastOut = 0.0f;
}

template <class Line>
void muteModulated(Line& line)
{
    if (!line.hasBuffer())
        return;
    zero(line.buffer, line.size);
    line.writeIndex = 0;
    line.lastOut = 0.0f;
    line.readIndex = startingReadIndex(line.modDepth, line.size);
}

}  // namespace

delaym_f::~delaym_f()
{
    delete[] buffer;
}

void delaym_f::setsize(long n, long mod)
{
    resizeModulated(*this, n, mod, "delaym");
}

void delaym_f::mute()
{
    muteModulated(*this);
}

allpassm_f::~allpassm_f()
{
    delete[] buffer;
}

void allpassm_f::setsize(long n, long mod)
{
    resizeModulated(*this, n, mod, "allpassm");
}

void allpassm_f::mute()
{
    if (!hasBuffer())
        return;
    muteModulated(*this);
    decay = feedback;
}

// ------------------------------------------------------------ delayline_f

delayline_f::~delayline_f()
{
    delete[] buffer;
}

void delayline_f::mute()
{
    zero(buffer, size);
}

long delayline_f::p_(float ms)
{
    const float samplesTimesThousand = ms * sampleRate;
    const long n = static_cast<long>(static_cast<double>(samplesTimesThousand) * 0.001);
    return primeMode ? nextPrimeLength(n) : n;
}

void delayline_f::setsize(long n)
{
    if (n <= 0)
        return;
    if (hasBuffer() && n == size)
        return;
    if (hasBuffer() && n <= capacity) {
        arrangeByAgeInPlace(n);
        return;
    }
    float* fresh = allocateZeroed(n, "delayline", n);
    if (!hasBuffer()) {
        delete[] buffer;
        buffer = fresh;
        size = n;
        capacity = n;
        return;  // position is kept: there is no content it could refer to
    }
    // The sample of age a sits at (position + a) mod size. The newest samples
    // that fit keep their order; a growth puts the new silence in the slots
    // the next writes reach last.
    const long m = size;
    const long kept = std::min(n, m);
    const long offset = n - kept;
    for (long age = 0; age < kept; ++age)
        fresh[offset + age] = buffer[(position + age) % m];
    delete[] buffer;
    buffer = fresh;
    size = n;
    position = 0;
    capacity = n;
}

void delayline_f::arrangeByAgeInPlace(long n)
{
    // The same layout as a fresh array gets: ages 0 to kept - 1 from slot
    // n - kept on, silence before them, writing restarting from slot 0.
    const long m = size;
    std::rotate(buffer, buffer + position % m, buffer + m);  // age a now at slot a
    if (n > m) {
        std::move_backward(buffer, buffer + m, buffer + n);
        std::fill(buffer, buffer + (n - m), 0.0f);
    }
    size = n;
    position = 0;
}

}  // namespace hallverb
