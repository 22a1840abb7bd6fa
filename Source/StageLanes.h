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
} // namespace stagelanes
