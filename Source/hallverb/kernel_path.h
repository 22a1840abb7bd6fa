// Which sample loops the reverb models run: the lane-parallel ones (SSE2
// banks, where the build has them) or the plain scalar ones. Both compute the
// same bits; the scalar loops are the readable reference, are what builds on
// every architecture, and let a test compare the two on the same input.
#pragma once

namespace hallverb {

enum class KernelPath { scalar, lanes };

// Whether this build carries the lane-parallel loops at all.
bool lanesBuilt();

// Process-wide choice; lanes where built, else scalar. Meant for tests and
// benchmarks: switch only while no model is processing. Asking for lanes in a
// build without them keeps the scalar path.
void selectKernelPath(KernelPath path);
KernelPath activeKernelPath();

}  // namespace hallverb
