#include "hallverb/kernel_path.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "hallverb/lanes.h"

namespace hallverb {

namespace {

// The choice, asked several times per block by the models and the
// processor's stages. Initialised as a constant (no guard to test on every
// read, and no order to keep with other static initialisers); "none yet"
// until the first selection or read, which settles on the best path.
constexpr int kNoPathYet = -1;
std::atomic<int> chosenPath{kNoPathYet};

// Out of line: runs once per process.
[[gnu::noinline]] KernelPath settleOnBestPath()
{
    int expected = kNoPathYet;
    // A selection made meanwhile stands.
    chosenPath.compare_exchange_strong(expected, static_cast<int>(bestKernelPath()), std::memory_order_relaxed);
    return static_cast<KernelPath>(chosenPath.load(std::memory_order_relaxed));
}

}  // namespace

bool kernelPathAvailable(KernelPath path)
{
    switch (path) {
    case KernelPath::scalar:
        return true;
    case KernelPath::sse2:
#if defined(HALLVERB_LANES)
        return true;
#else
        return false;
#endif
    case KernelPath::avx2:
#if defined(HALLVERB_LANES_AVX2)
        // The first call may come from a static initialiser, before the
        // runtime has looked at the processor.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    case KernelPath::avx512:
#if defined(HALLVERB_LANES_AVX512)
        // The runtime checks that the system saves the wide registers too.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0
               && __builtin_cpu_supports("avx512dq") != 0;
#else
        return false;
#endif
    }
    return false;
}

const char* kernelPathName(KernelPath path)
{
    switch (path) {
    case KernelPath::scalar:
        return "scalar";
    case KernelPath::sse2:
        return "sse2";
    case KernelPath::avx2:
        return "avx2";
    case KernelPath::avx512:
        return "avx512";
    }
    return "scalar";
}

bool kernelPathNamed(const char* name, KernelPath& path)
{
    for (KernelPath candidate : {KernelPath::scalar, KernelPath::sse2, KernelPath::avx2, KernelPath::avx512}) {
        if (std::strcmp(name, kernelPathName(candidate)) == 0) {
            path = candidate;
            return true;
        }
    }
    return false;
}

KernelPath bestKernelPath()
{
    for (KernelPath path : {KernelPath::avx512, KernelPath::avx2, KernelPath::sse2}) {
        if (kernelPathAvailable(path))
            return path;
    }
    return KernelPath::scalar;
}

void selectKernelPath(KernelPath path)
{
    chosenPath.store(static_cast<int>(kernelPathAvailable(path) ? path : bestKernelPath()), std::memory_order_relaxed);
}

KernelPath activeKernelPath()
{
    const int path = chosenPath.load(std::memory_order_relaxed);
    if (path == kNoPathYet)
        return settleOnBestPath();
    return static_cast<KernelPath>(path);
}

namespace {

std::atomic<ChunkApproach>& chosenApproach()
{
    static std::atomic<ChunkApproach> approach{ChunkApproach::any};
    return approach;
}

}  // namespace

const char* chunkApproachName(ChunkApproach approach)
{
    switch (approach) {
    case ChunkApproach::any:
        return "any";
    case ChunkApproach::noBlocks:
        return "noBlocks";
    case ChunkApproach::pairs:
        return "pairs";
    }
    return "any";
}

void selectChunkApproach(ChunkApproach approach)
{
    chosenApproach().store(approach, std::memory_order_relaxed);
}

ChunkApproach activeChunkApproach()
{
    return chosenApproach().load(std::memory_order_relaxed);
}

}  // namespace hallverb
