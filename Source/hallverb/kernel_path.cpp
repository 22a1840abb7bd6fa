#include "hallverb/kernel_path.h"

#include <atomic>
#include <initializer_list>

#include "hallverb/lanes.h"

namespace hallverb {

namespace {

std::atomic<KernelPath>& chosenPath()
{
    static std::atomic<KernelPath> path{bestKernelPath()};
    return path;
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
    }
    return false;
}

KernelPath bestKernelPath()
{
    for (KernelPath path : {KernelPath::avx2, KernelPath::sse2}) {
        if (kernelPathAvailable(path))
            return path;
    }
    return KernelPath::scalar;
}

void selectKernelPath(KernelPath path)
{
    chosenPath().store(kernelPathAvailable(path) ? path : bestKernelPath(), std::memory_order_relaxed);
}

KernelPath activeKernelPath()
{
    return chosenPath().load(std::memory_order_relaxed);
}

}  // namespace hallverb
