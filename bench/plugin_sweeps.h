// plugin_bench's sweeps, timed in alternating rounds on the thread's CPU
// clock instead of through the benchmark library:
//
//   --blocks [LIST]     the processor's cost per frame at each block size
//                       (default 32,64,128,256,512,1024,2048,4096), and each
//                       against the largest;
//   --instances LIST    N live instances processed round-robin, block by
//                       block, each with its own input (e.g. 1,16,64): how
//                       many instances one core holds, and the loss against
//                       the fewest.
//
// with --block N (block of the instance sweep, default 512), --seconds S of
// audio per instance and round (default 4), --rounds R (default 5) and
// --warmth PERCENT (default 0). Pin the program to one core (taskset).
#pragma once

#include <vector>

namespace pluginsweeps {

struct SweepOptions
{
    std::vector<int> blocks;
    std::vector<int> instances;
    int block = 512;
    double seconds = 4.0;
    int rounds = 5;
    float warmthPercent = 0.0f;
};

// True when the command line asks for a sweep; the options are then in
// `options`. A malformed sweep option stops the program with a usage line.
bool parseSweepOptions(int argc, char** argv, SweepOptions& options);

// Each prints its table; they return the program's exit status.
int runBlockSweep(const SweepOptions& options);
int runInstanceSweep(const SweepOptions& options);

}  // namespace pluginsweeps
