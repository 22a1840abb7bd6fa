// What the round-based benchmarks (peer_bench, plugin_bench's sweeps) share:
// the thread's CPU clock, the median of the rounds, and a note on the core
// the program runs on.
//
// They time with the thread's CPU clock rather than a wall clock: on a shared
// machine a wall clock also counts the time other programs hold the core, the
// thread's own CPU clock does not. Reading it is a system call (a few hundred
// nanoseconds), so it is read around a whole loop of blocks, never per block.
// Contenders run in alternating rounds, each once per round in turn, so that
// a change of the machine's load or clock falls on all of them alike; the
// median of the rounds is the figure.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace benchclock {

inline std::int64_t threadCpuNanoseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Every contender should run on the same core and caches: "pinned to CPU n",
// or a warning when the program may move between cores.
inline std::string affinityNote()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return "core affinity unknown";
    if (CPU_COUNT(&set) == 1)
        return "pinned to CPU " + std::to_string(sched_getcpu());
    return "warning: not pinned to one core (" + std::to_string(CPU_COUNT(&set)) + " allowed); run under taskset -c N";
}

}  // namespace benchclock
