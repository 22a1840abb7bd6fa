#pragma once

#include <atomic>

/**
    Which loops the audio-path stages run: the lane-parallel ones, written for
    SSE2 (the baseline of every x86-64 processor, so no run-time check is
    needed), or the plain scalar ones. Both give the same bits: every lane
    performs the scalar loop's operations in the scalar loop's order. The
    scalar loops are the readable reference, the build for other
    architectures, and what the tests compare the lanes with.
*/
namespace stagelanes
{
#if defined(__SSE2__)
inline constexpr bool built = true;
#else
inline constexpr bool built = false;
#endif

namespace detail
{
inline std::atomic<bool> scalarChosen { false };
}

/** Process-wide, for tests and benchmarks: switch only while no stage is
    processing. */
inline void chooseScalar (bool scalar) noexcept
{
    detail::scalarChosen.store (scalar, std::memory_order_relaxed);
}

/** Whether the stages run their lanes (read once per run of samples). */
inline bool active() noexcept
{
    return built && ! detail::scalarChosen.load (std::memory_order_relaxed);
}
} // namespace stagelanes
