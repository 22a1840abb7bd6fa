#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/**
    NaN and infinity at the boundaries of the audio path.

    A glitching upstream plug-in or a corrupt file can hand over a NaN or an
    infinity, and one such value in a recursive filter's state would poison
    everything after it for good. So buffers are checked where signal enters
    the path (and where an overflow of absurdly large values could have made
    one), and every non-finite sample becomes silence (+0); finite samples keep
    their bits.

    The check looks at the exponent bits only. With SSE2 it runs four lanes at
    a time, each lane testing one sample for an all-ones exponent and or-ing
    the result into an accumulator: one pass of loads, ands, compares and ors
    per buffer, no branch per sample. The fix-up runs only when the scan found
    something.
*/
namespace samplesanitiser
{
inline bool isNonFinite (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u;
}

inline bool containsNonFinite (const float* samples, int count) noexcept
{
    int i = 0;

   #if defined(__SSE2__)
    const auto exponentMask = _mm_set1_epi32 (0x7F800000);
    auto found = _mm_setzero_si128();

    for (; i + 4 <= count; i += 4)
    {
        const auto bits = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i));
        found = _mm_or_si128 (found, _mm_cmpeq_epi32 (_mm_and_si128 (bits, exponentMask), exponentMask));
    }

    if (_mm_movemask_epi8 (found) != 0)
        return true;
   #endif

    auto any = false;
    for (; i < count; ++i)
        any = any || isNonFinite (samples[i]);

    return any;
}

inline void zeroNonFinite (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (isNonFinite (samples[i]))
            samples[i] = 0.0f;
}

/** Silences the non-finite samples of every channel; returns whether there
    were any. A buffer flagged as cleared holds none. */
inline bool silenceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return false;

    auto found = false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        if (containsNonFinite (buffer.getReadPointer (c), buffer.getNumSamples()))
        {
            zeroNonFinite (buffer.getWritePointer (c), buffer.getNumSamples());
            found = true;
        }
    }

    return found;
}
} // namespace samplesanitiser
