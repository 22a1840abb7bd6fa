#include "StateFiles.h"

#include "Lv2State.h"
#include "PluginHost.h"
#include "StateBlock.h"

#include <cstring>

namespace morrowglass
{
namespace
{
constexpr juce::uint32 blockMagic = 0x21324356; // "VC2!" read as a little-endian word
constexpr int blockHeaderBytes = 8;

// The wrapper ends its component state with this identifier, after the size
// of its private data; see componentStateFromPluginBlock for the layout.
constexpr const char* privateDataId = "JUCEPrivateData";
const auto privateDataIdBytes = std::strlen (privateDataId);

constexpr const char* hostStateTag = "VST3PluginState";
constexpr const char* componentTag = "IComponent";
constexpr const char* pluginStateTag = "PARAMETERS"; // the root of the plug-in's parameter tree

// Largest state file read: the reader's text limit plus the block's header and
// the base64 and XML around it in a host's state.
constexpr int maxStateFileBytes = 2 * mgl::state::maxTextBytes;

juce::uint64 readUInt64 (const char* p)
{
    juce::uint64 value = 0;
    std::memcpy (&value, p, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}

// The host's state of the instance as XML, or nullptr when it reports none.
std::unique_ptr<juce::XmlElement> hostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock data;
    instance.getStateInformation (data);
    auto xml = parseBinaryXml (data);
    return xml != nullptr && xml->hasTagName (hostStateTag) ? std::move (xml) : nullptr;
}

juce::Result blockFromHostState (const juce::XmlElement& xml, juce::MemoryBlock& block)
{
    auto* component = xml.getChildByName (componentTag);
    juce::MemoryBlock componentState;

    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText().trim()))
        return juce::Result::fail ("the host state holds no component state");

    block = pluginBlockFromComponentState (componentState);

    if (! isPluginStateBlock (block))
        return juce::Result::fail ("the component state holds no Morrowglass state block");

    return juce::Result::ok();
}
} // namespace

namespace
{
// Whether `block` is a complete binary XML block: the magic number, a positive
// length that matches the size, and the terminating zero.
bool isBinaryXml (const juce::MemoryBlock& block)
{
    const auto size = block.getSize();
    if (size <= (size_t) blockHeaderBytes + 1)
        return false;

    const auto* bytes = static_cast<const char*> (block.getData());
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    return juce::ByteOrder::littleEndianInt (bytes) == blockMagic && length > 0
           && length + blockHeaderBytes + 1 == size && bytes[size - 1] == 0;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseBinaryXml (const juce::MemoryBlock& block)
{
    // State files come from anywhere. The plug-in's own guarded reader refuses
    // what would hang or overrun the framework's XML parser (processing
    // instructions inside the root, invalid UTF-8, deep nesting, huge text),
    // and the host's state uses the same binary format, so it is read the
    // same way.
    if (! isBinaryXml (block))
        return nullptr;

    return mgl::state::read (block.getData(), (int) block.getSize());
}

bool isPluginStateBlock (const juce::MemoryBlock& block)
{
    const auto xml = parseBinaryXml (block);
    return xml != nullptr && xml->hasTagName (pluginStateTag);
}

juce::MemoryBlock pluginBlockFromComponentState (const juce::MemoryBlock& componentState)
{
    // The same arithmetic as the wrapper's own reader: a trailer is present
    // when the state ends with the identifier, and its size field says how
    // much private data precedes it (after eight zero bytes).
    const auto* bytes = static_cast<const char*> (componentState.getData());
    auto size = (juce::uint64) componentState.getSize();
    const auto fixedTrailer = (juce::uint64) (privateDataIdBytes + 2 * sizeof (juce::uint64));

    if (size >= fixedTrailer
        && std::memcmp (bytes + size - privateDataIdBytes, privateDataId, privateDataIdBytes) == 0)
    {
        const auto privateSize = readUInt64 (bytes + size - privateDataIdBytes - sizeof (juce::uint64));

        if (privateSize <= size - fixedTrailer)
            size -= fixedTrailer + privateSize;
    }

    return juce::MemoryBlock (bytes, (size_t) size);
}

juce::MemoryBlock componentStateFromPluginBlock (const juce::MemoryBlock& block)
{
    juce::MemoryOutputStream out;
    out.write (block.getData(), block.getSize());

    // Eight zero bytes keep wrappers that predate the trailer from reading
    // it as state; then the private data, its size and the identifier.
    out.writeInt64 (0);
    const auto privateStart = out.getPosition();
    juce::ValueTree privateData (privateDataId);
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (out);
    out.writeInt64 ((juce::int64) (out.getPosition() - privateStart));
    out.write (privateDataId, privateDataIdBytes);

    return out.getMemoryBlock();
}

namespace
{
juce::Result blockFromLv2State (const juce::String& text, juce::MemoryBlock& block)
{
    juce::MemoryBlock found;
    if (auto result = pluginBlockFromLv2State (text, found); result.failed())
        return result;

    if (! isPluginStateBlock (found))
        return juce::Result::fail ("the LV2 state holds no Morrowglass state block");

    block = std::move (found);
    return juce::Result::ok();
}
} // namespace

juce::Result readPluginState (juce::AudioPluginInstance& instance, juce::MemoryBlock& block)
{
    if (isLv2 (instance))
    {
        juce::MemoryBlock data;
        instance.getStateInformation (data);
        return blockFromLv2State (data.toString(), block);
    }

    auto xml = hostState (instance);
    if (xml == nullptr)
        return juce::Result::fail ("the plug-in reported no VST3 state");

    return blockFromHostState (*xml, block);
}

juce::Result writePluginState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    if (! isPluginStateBlock (block))
        return juce::Result::fail ("not a Morrowglass state block");

    if (isLv2 (instance))
    {
        const auto text = lv2StateFromPluginBlock (block, instance.getPluginDescription().fileOrIdentifier);
        instance.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        return juce::Result::ok();
    }

    // The controller's part of the host state stays as the instance has it;
    // only the component state is replaced.
    auto xml = hostState (instance);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (hostStateTag);

    xml->deleteAllChildElementsWithTagName (componentTag);
    xml->prependChildElement (new juce::XmlElement (componentTag));
    xml->getChildByName (componentTag)->addTextElement (componentStateFromPluginBlock (block).toBase64Encoding());

    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (*xml, data);
    instance.setStateInformation (data.getData(), (int) data.getSize());
    return juce::Result::ok();
}

std::optional<float> parameterValueInState (const juce::MemoryBlock& block, const juce::String& id)
{
    if (auto xml = parseBinaryXml (block); xml != nullptr && xml->hasTagName (pluginStateTag))
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id && child->hasAttribute ("value"))
                return (float) child->getDoubleAttribute ("value");

    return std::nullopt;
}

juce::Result setParameterValueInState (juce::MemoryBlock& block, const juce::String& id, float value)
{
    auto xml = parseBinaryXml (block);
    if (xml == nullptr || ! xml->hasTagName (pluginStateTag))
        return juce::Result::fail ("the plug-in's state is not a Morrowglass state block");

    auto tree = juce::ValueTree::fromXml (*xml);
    auto parameter = tree.getChildWithProperty ("id", id);
    if (! parameter.isValid())
        return juce::Result::fail ("the plug-in's state holds no parameter " + id);

    parameter.setProperty ("value", (double) value, nullptr);
    mgl::state::write (tree, block);
    return juce::Result::ok();
}

juce::Result readStateFile (const juce::File& file, juce::MemoryBlock& block)
{
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
        return juce::Result::fail ("no such state file: " + path);

    const auto notOurs = juce::Result::fail (path + " is not a Morrowglass state file");

    // A real state is a few kilobytes; anything near the reader's text limit
    // is not one, and is not loaded into memory whole.
    if (file.getSize() > (juce::int64) maxStateFileBytes)
        return notOurs;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read " + path);

    const auto xml = parseBinaryXml (data);
    if (xml == nullptr)
    {
        // Not a binary block: an LV2 host's preset holds ours as Turtle text.
        if (! isBinaryXml (data) && blockFromLv2State (data.toString(), block).wasOk())
            return juce::Result::ok();

        return notOurs;
    }

    if (xml->hasTagName (pluginStateTag))
    {
        block = std::move (data);
        return juce::Result::ok();
    }

    if (xml->hasTagName (hostStateTag) && blockFromHostState (*xml, block).wasOk())
        return juce::Result::ok();

    return notOurs;
}
} // namespace morrowglass
