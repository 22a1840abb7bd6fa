// A stereo reverb loaded into the peer benchmark's block host, whatever its
// format: the host connects one block of input and output and runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace peerbench {

// Control values that differ from the plug-in's own defaults, by LV2 port
// symbol or LADSPA port name.
using Settings = std::vector<std::pair<std::string, float>>;

class HostedReverb
{
public:
    virtual ~HostedReverb() = default;

    // Points the plug-in at the next block's buffers. A reverb with a mono
    // input reads the left channel.
    virtual void connect(const float* inL, const float* inR, float* outL, float* outR) = 0;
    virtual void run(std::uint32_t frames) = 0;
};

}  // namespace peerbench
