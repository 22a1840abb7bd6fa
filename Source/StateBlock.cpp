#include "StateBlock.h"

#include <cmath>

namespace mgl::state
{
namespace
{
constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!" in little-endian byte order

// Skips from `p` (just after "<") past the end of a comment, CDATA section,
// processing instruction or declaration; returns false when the text ends first.
bool skipSpecialMarkup (juce::String::CharPointerType& p)
{
    auto startsWith = [&p] (const char* prefix)
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (prefix), (int) strlen (prefix)) == 0;
    };

    auto skipPast = [&p] (const char* terminator)
    {
        const auto index = juce::CharacterFunctions::indexOf (p, juce::CharPointer_ASCII (terminator));
        if (index < 0)
            return false;
        p += index + (int) strlen (terminator);
        return true;
    };

    if (startsWith ("!--"))
        return skipPast ("-->");
    if (startsWith ("![CDATA["))
        return skipPast ("]]>");
    return skipPast (">");
}
} // namespace

void write (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void replaceNaNValues (juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (child->hasAttribute ("value") && std::isnan (child->getDoubleAttribute ("value")))
            child->setAttribute ("value", 0);
}

bool nestsWithin (juce::StringRef xmlText, int maxDepth)
{
    int depth = 0;
    auto p = xmlText.text;

    while (! p.isEmpty())
    {
        if (*p++ != '<')
            continue;

        const auto next = *p;
        if (next == '!' || next == '?')
        {
            if (! skipSpecialMarkup (p))
                return true; // unterminated markup: the parser will reject it
            continue;
        }

        if (next == '/')
        {
            --depth;
            continue;
        }

        // An opening tag: find its end, honouring quoted attribute values.
        juce::juce_wchar quote = 0, previous = 0;
        while (! p.isEmpty())
        {
            const auto c = *p++;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
            previous = c;
        }

        if (previous != '/' && ++depth > maxDepth)
            return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    const auto textBytes = juce::jmin (sizeInBytes - 8, length);
    if (textBytes > maxTextBytes)
        return {};

    const auto text = juce::String::fromUTF8 (bytes + 8, textBytes);
    if (! nestsWithin (text, maxNestingDepth))
        return {};

    return juce::parseXML (text);
}
} // namespace mgl::state
