#pragma once

#include "hallverb/kernel_path.h"

/**
    Whether the audio-path stages run their lane-parallel loops, written for
    SSE2 (the baseline of every x86-64 processor, so no run-time check is
    needed), or their plain scalar ones. The engine's kernel path decides for
    both: every lane path runs these SSE2 lanes, the scalar path the scalar
    loops, so one switch selects every loop of the plug-in. Both give the same
    bits: every lane performs the scalar loop's operations in the scalar
    loop's order. The scalar loops are the readable reference, the build for
    other architectures, and what the tests compare the lanes with.
*/
namespace stagelanes
{
#if defined(__SSE2__)
inline constexpr bool built = true;
#else
inline constexpr bool built = false;
#endif

/** Whether the stages run their lanes (read once per run of samples). */
inline bool active() noexcept
{
    return built && hallverb::activeKernelPath() != hallverb::KernelPath::scalar;
}

/** The few stage loops that also have an eight-lane form (AVX2 encodings,
    compiled beside the SSE2 ones where the compiler can target it) run it
    where the engine runs its AVX2 or AVX-512 loops, which the kernel path
    selects only where the processor has them; the same bits again. */
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
 #define STAGELANES_WIDE 1
inline constexpr bool wideBuilt = true;
#else
inline constexpr bool wideBuilt = false;
#endif

inline bool wideActive() noexcept
{
    const auto path = hallverb::activeKernelPath();
    return wideBuilt && (path == hallverb::KernelPath::avx2 || path == hallverb::KernelPath::avx512);
}
} // namespace stagelanes
