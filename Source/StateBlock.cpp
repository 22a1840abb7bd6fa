#include "StateBlock.h"

#include <cmath>
#include <cstring>

namespace mgl::state
{
namespace
{
constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!" in little-endian byte order

// Position just past `terminator` at or after `from`, or npos.
std::size_t skipPast (std::string_view text, std::size_t from, std::string_view terminator)
{
    const auto found = text.find (terminator, from);
    return found == std::string_view::npos ? found : found + terminator.size();
}

// From just after a "<!" or "<?", the position past the end of that comment,
// CDATA section, processing instruction or declaration.
std::size_t skipSpecialMarkup (std::string_view text, std::size_t from)
{
    if (text.compare (from, 3, "!--") == 0)
        return skipPast (text, from, "-->");
    if (text.compare (from, 8, "![CDATA[") == 0)
        return skipPast (text, from, "]]>");
    return skipPast (text, from, ">");
}
// Inside an element the framework's parser skips a processing instruction as
// white space, then rolls back to it to read text, and loops for ever. Our
// states never hold one after the XML declaration, quoted or not.
bool hasInstructionInsideRoot (std::string_view text)
{
    std::size_t i = 0;
    while ((i = text.find ('<', i)) != std::string_view::npos && i + 1 < text.size()
           && (text[i + 1] == '?' || text[i + 1] == '!'))
    {
        i = skipSpecialMarkup (text, i + 1);
        if (i == std::string_view::npos)
            return false;
    }

    return i != std::string_view::npos && text.find ("<?", i) != std::string_view::npos;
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

bool isSafeToParse (std::string_view text, int maxDepth)
{
    return ! hasInstructionInsideRoot (text) && nestsWithin (text, maxDepth);
}

bool nestsWithin (std::string_view text, int maxDepth)
{
    // Markup characters are all ASCII, so the UTF-8 bytes can be scanned as
    // they are.
    int depth = 0;
    std::size_t i = 0;

    while (i < text.size())
    {
        if (text[i++] != '<' || i >= text.size())
            continue;

        if (text[i] == '!' || text[i] == '?')
        {
            i = skipSpecialMarkup (text, i);
            if (i == std::string_view::npos)
                return true; // unterminated markup: the parser will reject it
            continue;
        }

        if (text[i] == '/')
        {
            --depth;
            continue;
        }

        // An opening tag: find its end, honouring quoted attribute values.
        char quote = 0, previous = 0;
        while (i < text.size())
        {
            const auto c = text[i++];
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

    // The text ends at the first zero byte. Text that is not valid UTF-8 is
    // not ours and cannot be read safely: the framework's string walking
    // trusts the lengths that UTF-8 lead bytes announce.
    const std::string_view text (bytes + 8, strnlen (bytes + 8, (size_t) textBytes));
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
        return {};

    if (! isSafeToParse (text, maxNestingDepth))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}
} // namespace mgl::state
