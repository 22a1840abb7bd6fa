#pragma once

// State blocks that damaged or hostile project files may hold, none of them a
// state the plug-in can take. The plug-in must refuse each one without
// crashing, hanging or changing a value, and the command-line tool must refuse
// each one as a state file. Several were found by fuzzing: the framework's XML
// parser loops for ever or reads out of bounds on them.

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

namespace testsupport
{
// A block in the plug-in's format: "VC2!", the text's length, the text and a
// terminating zero.
inline juce::MemoryBlock binaryXmlBlock (const juce::String& xml)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out << xml;
    out.writeByte (0);
    return out.getMemoryBlock();
}

struct HostileBlock
{
    std::string what;
    juce::MemoryBlock block;
};

// `valid` is a block the plug-in saved; some cases are damaged copies of it.
inline std::vector<HostileBlock> hostileStateBlocks (const juce::MemoryBlock& valid)
{
    std::vector<HostileBlock> blocks;
    auto add = [&blocks] (std::string what, juce::MemoryBlock block) { blocks.push_back ({ std::move (what), std::move (block) }); };

    add ("the 9-byte block: magic, length 0, zero", binaryXmlBlock (""));
    add ("the header alone", juce::MemoryBlock (valid.getData(), 8));
    add ("text that is not XML", binaryXmlBlock ("not xml at all <<<"));
    add ("a processing instruction inside the root",
         binaryXmlBlock ("<PARAMETERS><?xml version=\"1.0\"?>$<PARAM id=\"decay\" value=\"9\"/></PARAMETERS>"));
    add ("an unterminated processing instruction and nothing else", binaryXmlBlock ("<?a"));
    add ("a processing instruction inside a host's state root",
         binaryXmlBlock ("<VST3PluginState><?pi x?><IComponent>AAAA</IComponent></VST3PluginState>"));
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (20);
        out.write ("<PARAMETERS>\xff\xff\xff\xff\xff\xff\xff", 19);
        out.writeByte (0);
        add ("invalid UTF-8: lead bytes announcing more bytes than the text has", out.getMemoryBlock());
    }
    add ("100000 nested elements",
         binaryXmlBlock (juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000)));
    add ("text over a megabyte", binaryXmlBlock ("<PARAMETERS>" + juce::String::repeatedString ("<!-- padding -->", 80000)
                                                 + "<PARAM id=\"decay\" value=\"9\"/></PARAMETERS>"));
    {
        auto wrongMagic = valid;
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        add ("a wrong magic number", wrongMagic);
    }
    {
        auto negativeLength = valid;
        const juce::int32 minusFive = juce::ByteOrder::swapIfBigEndian ((juce::int32) -5);
        std::memcpy (static_cast<char*> (negativeLength.getData()) + 4, &minusFive, sizeof (minusFive));
        add ("a negative length", negativeLength);
    }
    return blocks;
}
} // namespace testsupport
