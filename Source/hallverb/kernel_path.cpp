#include "hallverb/kernel_path.h"

#include <atomic>

#include "hallverb/lanes.h"

namespace hallverb {

namespace {

std::atomic<KernelPath>& chosenPath()
{
    static std::atomic<KernelPath> path{lanesBuilt() ? KernelPath::lanes : KernelPath::scalar};
    return path;
}

}  // namespace

bool lanesBuilt()
{
#if defined(HALLVERB_LANES)
    return true;
#else
    return false;
#endif
}

void selectKernelPath(KernelPath path)
{
    chosenPath().store(lanesBuilt() ? path : KernelPath::scalar, std::memory_order_relaxed);
}

KernelPath activeKernelPath()
{
    return chosenPath().load(std::memory_order_relaxed);
}

}  // namespace hallverb
