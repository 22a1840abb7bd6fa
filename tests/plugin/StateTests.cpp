// The saved state: its exact block layout, and restoring from blocks that
// project files may hold, damaged or hostile ones included.
#include "../support/HostileStateBlocks.h"
#include "ProcessorTestSupport.h"

#include "Parameters.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
juce::MemoryBlock blockWithText (const juce::String& xml)
{
    return binaryXmlBlock (xml);
}

// Reads the plain values in parameterTable order. Two vectors therefore compare parameter by
// parameter, and any changed value shows up.
std::vector<float> allValues (MorrowglassHallAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto& spec : mgl::parameterTable)
        values.push_back (plain (processor, juce::String (spec.id.data(), spec.id.size())));
    return values;
}

// An ASSERT failure here ends only this helper call. The fuzz loop that calls it goes on to its
// next round.
void expectAllInRange (MorrowglassHallAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto value = plain (processor, ranged->getParameterID());
        ASSERT_TRUE (std::isfinite (value)) << ranged->getParameterID();
        ASSERT_GE (value, ranged->getNormalisableRange().start) << ranged->getParameterID();
        ASSERT_LE (value, ranged->getNormalisableRange().end) << ranged->getParameterID();
    }
}
} // namespace

TEST (State, AFreshInstanceSavesTheBlockLayout)
{
    MorrowglassHallAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const char*> (block.getData());

    // The layout is a four-byte magic, a four-byte little-endian length, the text, and a closing
    // zero byte. The length field therefore equals the size minus 9.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts right after the magic and length, at byte offset 8, and reads up to the
    // closing zero.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }

    juce::StringArray sorted (ids);
    std::sort (sorted.begin(), sorted.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    // The fresh state holds 38 PARAM children, sorted ascending by id with String::compare.
    EXPECT_EQ (ids.size(), 38);
    EXPECT_EQ (ids, sorted) << "children in ascending ID order";
    EXPECT_EQ (ids[0], "algorithm");
    EXPECT_EQ (xml->getChildByAttribute ("id", "verbAlgo")->getDoubleAttribute ("value"), 2.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "pageNum")->getDoubleAttribute ("value"), 0.0);
}

TEST (State, ASingleChildRestoresOneValueAndTheRestIsAppended)
{
    MorrowglassHallAudioProcessor processor;
    setPlain (processor, "mix", 40.0f);
    // The restored text has a single child, so only decay is given a value.
    restore (processor, blockWithText ("<PARAMETERS><PARAM id=\"decay\" value=\"7\"/></PARAMETERS>"));

    EXPECT_EQ (plain (processor, "decay"), 7.0f);
    EXPECT_NEAR (plain (processor, "mix"), 40.0f, 1e-4f) << "a restore is not a reset";

    const auto saved = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 38);
    // After the restore, the saved state keeps decay first. The other 37 parameters come after it.
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "decay");
}

TEST (State, ValuesAreClampedAndForeignRootsAdopted)
{
    MorrowglassHallAudioProcessor processor;
    restore (processor, blockWithText ("<OTHERROOT extra=\"1\"><PARAM id=\"decay\" value=\"50\"/>"
                                       "<PARAM id=\"mix\" value=\"pasta\"/><FOREIGN a=\"b\"/></OTHERROOT>"));
    // The decay value of 50 is clamped to 20, and mix reads 0 from text that is no number.
    EXPECT_EQ (plain (processor, "decay"), 20.0f);
    EXPECT_EQ (plain (processor, "mix"), 0.0f) << "text that is no number reads as 0";

    const auto saved = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    // On save, the foreign root name and its foreign child are kept.
    EXPECT_EQ (xml->getTagName(), "OTHERROOT");
    EXPECT_NE (xml->getChildByName ("FOREIGN"), nullptr);
}

TEST (State, BlocksThatAreNotOursChangeNothing)
{
    MorrowglassHallAudioProcessor processor;
    setPlain (processor, "decay", 3.0f);
    const auto reference = allValues (processor);
    const auto valid = saveState (processor);

    EXPECT_EQ (blockWithText ("").getSize(), 9u) << "the shortest block: magic, length 0, zero";
    // Every hostile block must leave all values exactly as they were before it.
    for (const auto& [what, block] : hostileStateBlocks (valid))
    {
        restore (processor, block);
        EXPECT_EQ (allValues (processor), reference) << what;
    }

    // A negative size and a null pointer with size 0 must also leave every value unchanged.
    processor.setStateInformation (valid.getData(), -68);
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (allValues (processor), reference);
}

TEST (State, ALengthBeyondTheDataIsCutToTheData)
{
    MorrowglassHallAudioProcessor processor;
    auto block = blockWithText ("<PARAMETERS><PARAM id=\"decay\" value=\"6\"/></PARAMETERS>");
    *reinterpret_cast<juce::int32*> (static_cast<char*> (block.getData()) + 4) = 1 << 30;
    // The length field is set to 2^30, far beyond the block, yet decay still reads 6. The text is
    // therefore read up to the data's actual end.
    restore (processor, block);
    EXPECT_EQ (plain (processor, "decay"), 6.0f);
}

TEST (State, RestoringGivesBackExactlyTheStoredValues)
{
    MorrowglassHallAudioProcessor source;
    parameter (source, "verbAlgo").setValueNotifyingHost (parameter (source, "verbAlgo").convertTo0to1 (7.0f));
    setPlain (source, "decay", 11.5f);
    setPlain (source, "preDelay", 42.0f);
    setPlain (source, "eqHiCut", 9000.0f);
    setPlain (source, "inLoCut", 300.0f);
    setPlain (source, "dampingLoMult", 0.33f);
    setPlain (source, "dampingHiFreq", 4321.0f);
    const auto stored = allValues (source);
    const auto block = saveState (source);

    // The fresh processor and sameHall both restore the same block. The values must match exactly
    // whether or not the processor was already on the stored hall, 7.
    MorrowglassHallAudioProcessor fresh; // verbAlgo 2
    restore (fresh, block);
    EXPECT_EQ (allValues (fresh), stored);

    MorrowglassHallAudioProcessor sameHall;
    parameter (sameHall, "verbAlgo").setValueNotifyingHost (parameter (sameHall, "verbAlgo").convertTo0to1 (7.0f));
    restore (sameHall, block);
    EXPECT_EQ (allValues (sameHall), stored);

    // After the restore, choosing a hall applies it as usual.
    parameter (fresh, "verbAlgo").setValueNotifyingHost (parameter (fresh, "verbAlgo").convertTo0to1 (20.0f));
    // After the restore, choosing hall 20 applies that hall's own decay of 6.8.
    EXPECT_NEAR (plain (fresh, "decay"), 6.8f, 1e-4f);
}

TEST (State, RandomAndMutatedBlocksNeverCrashOrLeaveARangeOpen)
{
    MorrowglassHallAudioProcessor processor;
    const auto valid = saveState (processor);
    juce::Random random (1234);

    for (int round = 0; round < 400; ++round)
    {
        auto block = valid;
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        // Each round writes 1 to 12 random bytes at random positions in a copy of a valid block.
        const auto mutations = 1 + random.nextInt (12);
        for (int m = 0; m < mutations; ++m)
            bytes[random.nextInt ((int) block.getSize())] = (juce::uint8) random.nextInt (256);

        // Every fourth round, the block is also cut to a random shorter size.
        if (round % 4 == 0)
            block.setSize ((size_t) random.nextInt ((int) block.getSize()));

        if (round % 7 == 0)
        {
            // Numbers that are not numbers, and values far outside the ranges.
            auto text = juce::String (juce::CharPointer_UTF8 (static_cast<const char*> (valid.getData()) + 8))
                            .replace ("value=\"", round % 14 == 0 ? "value=\"1e38" : "value=\"-nan");
            block = blockWithText (text);
        }

        processor.setStateInformation (block.getData(), (int) block.getSize());
        expectAllInRange (processor);
    }
}

TEST (StateScan, MeasuresElementDepthAndRefusesInstructionsInsideElements)
{
    struct Case { const char* xml; int limit; bool within; };
    // A self-closing innermost element does not count toward the depth, while an opened and closed
    // one does. Angle brackets inside attribute values, comments and CDATA are not counted. A
    // processing instruction anywhere after the XML declaration is refused, even one written
    // inside an attribute value.
    const Case cases[] = {
        { "<a><b><c/></b></a>", 2, true },
        { "<a><b><c></c></b></a>", 2, false },
        { "<a x=\"<b><c><d>\"><b/></a>", 2, true },
        { "<a><!-- <b><c><d> --><b/></a>", 2, true },
        { "<a><![CDATA[<b><c><d>]]></a>", 1, true },
        { "<?xml version=\"1.0\"?> <a><b/></a>", 2, true },
        { "<a><?pi x?>text</a>", 8, false },
        { "<a/><?pi x?>", 8, false },
        { "<a x=\"<?\"/>", 8, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mgl::state::isSafeToParse (c.xml, c.limit), c.within) << c.xml;
}
