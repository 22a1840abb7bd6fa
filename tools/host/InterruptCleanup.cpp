#include "InterruptCleanup.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace morrowglass
{
namespace
{
// The handler may only touch memory that exists whatever the main thread is
// doing: fixed slots, each a path and a flag saying whether it is in use.
// The tool writes a handful of outputs at a time.
struct Slot
{
    std::atomic<bool> used { false };
    char path[PATH_MAX] = {};
};
std::array<Slot, 16> slots;

const int handledSignals[] = { SIGINT, SIGTERM, SIGHUP };

extern "C" void removeGuardedFilesAndEnd (int signal)
{
    for (auto& slot : slots)
        if (slot.used.load())
            ::unlink (slot.path);

    // End the way the signal would have, so the caller sees it.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

void installHandlers()
{
    for (const auto signal : handledSignals)
    {
        struct sigaction previous = {};
        ::sigaction (signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) // nohup and the like: keep ignoring it
            continue;

        struct sigaction action = {};
        action.sa_handler = removeGuardedFilesAndEnd;
        sigemptyset (&action.sa_mask);
        for (const auto other : handledSignals)
            sigaddset (&action.sa_mask, other);
        ::sigaction (signal, &action, nullptr);
    }
}
} // namespace

RemovedOnInterrupt::RemovedOnInterrupt (const juce::File& file)
{
    static std::once_flag installed;
    std::call_once (installed, installHandlers);

    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= PATH_MAX)
        return;

    for (int i = 0; i < (int) slots.size(); ++i)
    {
        auto& candidate = slots[(size_t) i];
        if (candidate.used.load())
            continue;

        std::memcpy (candidate.path, path.c_str(), path.size() + 1);
        candidate.used.store (true);
        slot = i;
        return;
    }
}

RemovedOnInterrupt::~RemovedOnInterrupt()
{
    if (slot >= 0)
        slots[(size_t) slot].used.store (false);
}
} // namespace morrowglass
