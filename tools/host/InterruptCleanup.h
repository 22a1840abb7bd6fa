#pragma once

#include <juce_core/juce_core.h>

// Files that must not outlive an interrupted run. Ctrl-C (SIGINT), SIGTERM
// and SIGHUP end the tool at once, without the destructors that would remove
// its temporary files; a render that streams into its output for minutes
// would leave a hidden partial file behind. While a file is registered here,
// those signals remove it first and then end the process as they would have.
namespace morrowglass
{
class RemovedOnInterrupt
{
public:
    explicit RemovedOnInterrupt (const juce::File& file);
    ~RemovedOnInterrupt(); // stops guarding; the file itself stays

    RemovedOnInterrupt (const RemovedOnInterrupt&) = delete;
    RemovedOnInterrupt& operator= (const RemovedOnInterrupt&) = delete;

private:
    int slot = -1;
};
} // namespace morrowglass
