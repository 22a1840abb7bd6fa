#pragma once

// A VST3 stream over bytes in memory, as a host hands the plug-in's component
// its saved state (IComponent::setState) or collects it (getState). Hosts
// differ in whether their streams report a size, and the framework's wrapper
// reads the two kinds along different paths, so the size interface is optional.
#include "host/Vst3Details.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace morrowglass::testing
{
// Interface IDs spelled out, so that no test needs definitions from the SDK's sources.
inline const Steinberg::TUID funknownIid = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline const Steinberg::TUID bstreamIid = INLINE_UID (0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline const Steinberg::TUID sizeableStreamIid = INLINE_UID (0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);

class Vst3MemoryStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    // `reserve` bytes are allocated up front, so writes of up to that many bytes allocate nothing.
    explicit Vst3MemoryStream (std::vector<char> initial = {}, bool reportsSize = true, size_t reserve = 0)
        : bytes (std::move (initial)), sized (reportsSize)
    {
        bytes.reserve (std::max (reserve, bytes.size()));
    }

    const std::vector<char>& data() const { return bytes; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (std::memcmp (iid, funknownIid, sizeof (Steinberg::TUID)) == 0
            || std::memcmp (iid, bstreamIid, sizeof (Steinberg::TUID)) == 0)
        {
            addRef();
            *obj = static_cast<Steinberg::IBStream*> (this);
            return Steinberg::kResultOk;
        }

        if (sized && std::memcmp (iid, sizeableStreamIid, sizeof (Steinberg::TUID)) == 0)
        {
            addRef();
            *obj = static_cast<Steinberg::ISizeableStream*> (this);
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // The stream lives on the test's stack; counting references only checks the plug-in's balance.
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }
    int referenceCount() const { return references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto available = (Steinberg::int64) bytes.size() - position;
        const auto n = (Steinberg::int32) std::max<Steinberg::int64> (0, std::min<Steinberg::int64> (numBytes, available));
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        const auto end = (size_t) position + (size_t) numBytes;
        if (end > bytes.size())
            bytes.resize (end);
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position = (Steinberg::int64) end;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) bytes.size();
        if (base + pos < 0)
            return Steinberg::kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;
        *pos = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) bytes.size();
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override
    {
        if (size < 0)
            return Steinberg::kInvalidArgument;
        bytes.resize ((size_t) size);
        return Steinberg::kResultOk;
    }

private:
    std::vector<char> bytes;
    bool sized;
    Steinberg::int64 position = 0;
    int references = 1;
};

// The hosted plug-in's audio component, as a VST3 host holds it.
using morrowglass::componentOf;
} // namespace morrowglass::testing
