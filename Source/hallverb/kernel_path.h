// Which sample loops the reverb models run: the plain scalar ones or the
// lane-parallel ones, built for SSE2 (every x86-64 processor) and again with
// AVX2 and with AVX-512 encodings (each chosen only where the processor has
// those instructions: AVX-512 foundation, VL and DQ). All compute the
// same bits; the scalar loops are the readable reference, are what builds on
// every architecture, and let a test compare the others with them.
#pragma once

namespace hallverb {

enum class KernelPath { scalar, sse2, avx2, avx512 };

// The lane-parallel paths, for comparing each with the scalar loops.
constexpr KernelPath kLanePaths[] = {KernelPath::sse2, KernelPath::avx2, KernelPath::avx512};

// "scalar", "sse2", "avx2" or "avx512": the names benchmarks take and print.
const char* kernelPathName(KernelPath path);

// The path of that name; false (path unchanged) for a name that is none.
bool kernelPathNamed(const char* name, KernelPath& path);

// Whether this build has the path and this processor can run it.
bool kernelPathAvailable(KernelPath path);

// The fastest available path, the one used unless a test selects another.
KernelPath bestKernelPath();

// Process-wide choice, for tests and benchmarks: switch only while no model
// is processing. An unavailable path selects the best available one instead.
void selectKernelPath(KernelPath path);
KernelPath activeKernelPath();

}  // namespace hallverb
