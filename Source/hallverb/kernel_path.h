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

// How a lane loop may run a chunk. Each stage picks, chunk by chunk, the
// fastest of its ways that the chunk's reads and buffers allow; all give the
// scalar loop's bits. The choice lies with the run's settings and state, so
// tests narrow it to reach every way on any settings:
// - any: every way (what runs unless a test says otherwise);
// - noBlocks: never a block of samples at a time (the diffuser and network
//   blocks, the early taps' runs without wrap tests), so the eight-lane
//   builds take their gathered and skewed banks;
// - pairs: also none of those, only the banks every build has (diffusers
//   position by position in left/right pairs, the network four lines to a
//   register, taps a group at a time with the wrap tests).
enum class ChunkApproach { any, noBlocks, pairs };

constexpr ChunkApproach kChunkApproaches[] = {ChunkApproach::any, ChunkApproach::noBlocks, ChunkApproach::pairs};

const char* chunkApproachName(ChunkApproach approach);

// Process-wide, for tests and benchmarks: switch only while no model is
// processing.
void selectChunkApproach(ChunkApproach approach);
ChunkApproach activeChunkApproach();

// Whether the active approach lets a chunk take a way of that kind.
inline bool blocksAllowed()
{
    return activeChunkApproach() == ChunkApproach::any;
}

inline bool gathersAllowed()
{
    return activeChunkApproach() != ChunkApproach::pairs;
}

}  // namespace hallverb
