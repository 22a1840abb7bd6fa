#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/**
    Bad samples at the boundaries of the audio path.

    A glitching upstream plug-in or a corrupt file can hand over a NaN, an
    infinity or a finite value no real signal reaches (1e15, 1e30, the largest
    float), and one such value in a recursive filter's state would poison, or
    drown, everything after it for seconds or for good. So buffers are checked
    where signal enters the path (and where an overflow could have made a
    non-finite value), and every such sample becomes silence (+0); the others
    keep their bits.

    Both checks compare the magnitude bits with a limit: a float's magnitude
    orders like its bit pattern without the sign, and the infinities and NaNs
    lie above every finite value. With SSE2 the scan runs four lanes at a time,
    each lane comparing one sample and or-ing the result into an accumulator:
    one pass of loads, ands, compares and ors per buffer, no branch per sample.
    The fix-up runs only when the scan found something.
*/
namespace samplesanitiser
{
/** Magnitude bits from which a sample is non-finite: the all-ones exponent. */
inline constexpr std::uint32_t nonFiniteBits = 0x7F800000u;

/** Magnitude bits from which an input sample is refused: 2^20 = 1048576,
    about +120.4 dBFS. Far above any level a real signal, a float file or a
    mix bus reaches, yet low enough that the largest input gain and every
    stage after it stay many orders of magnitude inside the float range. */
inline constexpr std::uint32_t refusedInputBits = 0x49800000u;

inline std::uint32_t magnitudeBits (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits & 0x7FFFFFFFu;
}

inline bool isNonFinite (float x) noexcept { return magnitudeBits (x) >= nonFiniteBits; }

/** Whether any sample's magnitude bits are limitBits or more. */
inline bool containsAtOrAbove (const float* samples, int count, std::uint32_t limitBits) noexcept
{
    int i = 0;

   #if defined(__SSE2__)
    // The magnitudes are below 2^31, so the signed compare orders them.
    const auto magnitudeMask = _mm_set1_epi32 (0x7FFFFFFF);
    const auto belowLimit = _mm_set1_epi32 ((int) (limitBits - 1u));
    auto found = _mm_setzero_si128();

    for (; i + 4 <= count; i += 4)
    {
        const auto bits = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i));
        found = _mm_or_si128 (found, _mm_cmpgt_epi32 (_mm_and_si128 (bits, magnitudeMask), belowLimit));
    }

    if (_mm_movemask_epi8 (found) != 0)
        return true;
   #endif

    auto any = false;
    for (; i < count; ++i)
        any = any || magnitudeBits (samples[i]) >= limitBits;

    return any;
}

inline bool containsNonFinite (const float* samples, int count) noexcept
{
    return containsAtOrAbove (samples, count, nonFiniteBits);
}

inline void zeroAtOrAbove (float* samples, int count, std::uint32_t limitBits) noexcept
{
    for (int i = 0; i < count; ++i)
        if (magnitudeBits (samples[i]) >= limitBits)
            samples[i] = 0.0f;
}

/** Silences every sample of every channel whose magnitude bits are limitBits
    or more; returns whether there were any. A buffer flagged as cleared holds
    none. */
inline bool silenceAtOrAbove (juce::AudioBuffer<float>& buffer, std::uint32_t limitBits) noexcept
{
    if (buffer.hasBeenCleared())
        return false;

    auto found = false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        if (containsAtOrAbove (buffer.getReadPointer (c), buffer.getNumSamples(), limitBits))
        {
            zeroAtOrAbove (buffer.getWritePointer (c), buffer.getNumSamples(), limitBits);
            found = true;
        }
    }

    return found;
}

/** Silences the non-finite samples of every channel; returns whether there
    were any. */
inline bool silenceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    return silenceAtOrAbove (buffer, nonFiniteBits);
}

/** What the input gets: NaN, infinities and finite samples of 2^20 or more
    in magnitude are silenced alike; returns whether there were any. */
inline bool silenceRefusedInput (juce::AudioBuffer<float>& buffer) noexcept
{
    return silenceAtOrAbove (buffer, refusedInputBits);
}
} // namespace samplesanitiser
