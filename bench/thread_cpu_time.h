// CPU time of the calling thread, in nanoseconds. The benchmarks time their
// processing loops with it rather than with a wall clock: on a shared machine
// a wall clock also counts the time other programs hold the core, the
// thread's own CPU clock does not. Reading it is a system call (a few hundred
// nanoseconds), so it is read around a whole loop of blocks, never per block.
#pragma once

#include <cstdint>
#include <ctime>

namespace benchclock {

inline std::int64_t threadCpuNanoseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace benchclock
