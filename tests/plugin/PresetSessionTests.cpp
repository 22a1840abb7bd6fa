// Presets, A/B and undo at the processor: loads are host-visible edits that
// the history undoes in one step, the preset's name follows the settings, and
// the saved state carries the name where an older reader passes it by.
#include "../support/HostileStateBlocks.h"
#include "EditorTestSupport.h"
#include "PresetTestSupport.h"
#include "ProcessorTestSupport.h"

#include "FactoryPresets.h"
#include "HallValues.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

using namespace testsupport;
using editortest::ParameterWatch;
using Kind = PresetSession::Source::Kind;

namespace
{
const mgl::presets::FactoryPreset& factory (const char* name)
{
    const auto* preset = mgl::presets::findFactoryPreset (name);
    if (preset == nullptr)
        throw std::runtime_error (std::string ("no factory preset ") + name);
    return *preset;
}

mgl::ParameterValues valuesOf (MorrowglassHallAudioProcessor& processor)
{
    return processor.getParameterSet().current();
}

// Within what a parameter's normalised form keeps of a value.
void expectSameSound (const mgl::ParameterValues& actual, const mgl::ParameterValues& expected)
{
    for (size_t i = 0; i < actual.size(); ++i)
    {
        const auto& spec = mgl::parameterTable[i];
        if (mgl::isSoundParameter (i))
            EXPECT_NEAR (actual[i], expected[i], 2.0e-6f * (spec.end - spec.start)) << spec.id;
    }
}

// A user's drag of one control: a gesture around the values it passes.
void drag (MorrowglassHallAudioProcessor& processor, const char* id, std::initializer_list<float> values)
{
    auto& p = parameter (processor, id);
    p.beginChangeGesture();
    for (auto v : values)
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    p.endChangeGesture();
}
} // namespace

TEST (PresetSession, LoadingIsOneHostVisibleEditThatKeepsThePresetsValues)
{
    const presettest::ScratchDataHome home;
    MorrowglassHallAudioProcessor processor;
    setPlain (processor, "pageNum", 1.0f);

    // Drum Room is Concert Hall S with a smaller room: its hall must not load
    // over the values set after it.
    const auto& preset = factory ("Drum Room");
    ASSERT_NE (preset.values[(size_t) mgl::parameterIndex ("roomSize")],
               mgl::withHall (mgl::defaultValues(), 0)[(size_t) mgl::parameterIndex ("roomSize")]);

    std::vector<std::unique_ptr<ParameterWatch>> watches;
    for (auto* p : processor.getParameters())
        watches.push_back (std::make_unique<ParameterWatch> (*p));

    processor.getPresetSession().load (preset);

    expectSameSound (valuesOf (processor), processor.getParameterSet().asHeld (preset.values));
    EXPECT_EQ (plain (processor, "pageNum"), 1.0f) << "the page shown is no part of a preset";

    for (size_t i = 0; i < watches.size(); ++i)
    {
        SCOPED_TRACE (mgl::parameterTable[i].id.data());
        const auto sound = mgl::isSoundParameter (i);
        EXPECT_EQ (watches[i]->gestureBegins, sound ? 1 : 0);
        EXPECT_EQ (watches[i]->gestureEnds, sound ? 1 : 0);
        EXPECT_EQ (watches[i]->valueChanges, sound ? 1 : 0) << "the host hears of every value, once";
    }

    EXPECT_EQ (processor.getPresetSession().getSource().name, "Drum Room");
    EXPECT_FALSE (processor.getPresetSession().isModified());
}

TEST (PresetSession, TheNameIsMarkedModifiedWhileAnyValueDiffers)
{
    const presettest::ScratchDataHome home;
    MorrowglassHallAudioProcessor processor;
    auto& session = processor.getPresetSession();

    EXPECT_EQ (session.getSource().name, "Default");
    EXPECT_FALSE (session.isModified()) << "a fresh instance holds the defaults";

    session.load (factory ("Piano Hall"));
    EXPECT_FALSE (session.isModified());

    const auto decay = plain (processor, "decay");
    setPlain (processor, "decay", 9.0f); // from the host: automation moves it too
    EXPECT_TRUE (session.isModified());
    setPlain (processor, "decay", decay);
    EXPECT_FALSE (session.isModified());

    setPlain (processor, "pageNum", 1.0f);
    EXPECT_FALSE (session.isModified()) << "turning the page changes no setting";
}

TEST (EditHistory, EachGestureAndEachWholeSetEditIsOneStep)
{
    const presettest::ScratchDataHome home;
    MorrowglassHallAudioProcessor processor;
    auto& history = processor.getEditHistory();
    auto& session = processor.getPresetSession();
    const auto fresh = valuesOf (processor);

    // Host automation and a flip of the page are not the user's edits here.
    setPlain (processor, "mix", 70.0f);
    drag (processor, "pageNum", { 1.0f });
    EXPECT_FALSE (history.canUndo());

    drag (processor, "decay", { 3.0f, 4.0f, 5.0f });
    const auto afterDrag = valuesOf (processor);
    session.load (factory ("Cathedral"));
    const auto afterPreset = valuesOf (processor);
    processor.chooseHall (7);
    const auto afterHall = valuesOf (processor);
    EXPECT_EQ (plain (processor, "verbAlgo"), 7.0f);

    ASSERT_TRUE (history.undo());
    expectSameSound (valuesOf (processor), afterPreset);
    EXPECT_EQ (session.getSource().name, "Cathedral");

    ASSERT_TRUE (history.undo());
    expectSameSound (valuesOf (processor), afterDrag);
    EXPECT_EQ (session.getSource().name, "Default") << "undoing a load brings back the preset before it";

    ASSERT_TRUE (history.undo());
    auto beforeDrag = afterDrag;
    beforeDrag[(size_t) mgl::parameterIndex ("decay")] = fresh[(size_t) mgl::parameterIndex ("decay")];
    SCOPED_TRACE ("a drag is one step, and automation stays");
    expectSameSound (valuesOf (processor), beforeDrag);
    EXPECT_FALSE (history.canUndo());

    ASSERT_TRUE (history.redo());
    ASSERT_TRUE (history.redo());
    ASSERT_TRUE (history.redo());
    expectSameSound (valuesOf (processor), afterHall);
    EXPECT_FALSE (history.canRedo());

    // A restored state starts a new session: nothing of the old one is undone into it.
    restore (processor, saveState (processor));
    EXPECT_FALSE (history.canUndo());
}

TEST (EditHistory, ChoosingTheShownHallLoadsItAndUndoTakesItBack)
{
    const presettest::ScratchDataHome home;
    MorrowglassHallAudioProcessor processor;
    const auto fresh = valuesOf (processor);

    // A fresh instance names Concert Hall L but holds the product's defaults.
    EXPECT_EQ (plain (processor, "verbAlgo"), 2.0f);
    EXPECT_FALSE (mgl::holdsItsHall (fresh));

    ParameterWatch algo (parameter (processor, "verbAlgo")), decay (parameter (processor, "decay")), mix (parameter (processor, "mix"));
    processor.chooseHall (2);

    EXPECT_NEAR (plain (processor, "decay"), 4.0f, 1e-5f);
    EXPECT_NEAR (plain (processor, "roomSize"), 90.0f, 1e-4f);
    EXPECT_TRUE (mgl::holdsItsHall (valuesOf (processor)));
    EXPECT_EQ (decay.gestureBegins, 1) << "a host records the hall as one edit";
    EXPECT_EQ (algo.gestureBegins, 1);
    EXPECT_EQ (mix.gestureBegins + mix.valueChanges, 0) << "what halls leave alone, the host does not hear of";

    ASSERT_TRUE (processor.getEditHistory().undo());
    expectSameSound (valuesOf (processor), fresh);
}

// What the hall table says a hall writes is what choosing it writes.
TEST (EditHistory, HallValuesAgreeWithWhatChoosingAHallWrites)
{
    MorrowglassHallAudioProcessor processor;
    for (int hall = 0; hall < mgl::numHalls; ++hall)
    {
        SCOPED_TRACE (hall);
        // Through the host's path: the parameter, whose callback loads the hall.
        setPlain (processor, "verbAlgo", (float) ((hall + 1) % mgl::numHalls));
        setPlain (processor, "verbAlgo", (float) hall);
        expectSameSound (valuesOf (processor), mgl::withHall (valuesOf (processor), hall));
        EXPECT_TRUE (mgl::holdsItsHall (valuesOf (processor)));
    }
}

TEST (PresetSession, ABSlotsSwitchCopyAndUndo)
{
    const presettest::ScratchDataHome home;
    MorrowglassHallAudioProcessor processor;
    auto& session = processor.getPresetSession();
    auto& history = processor.getEditHistory();

    session.load (factory ("Drum Room"));
    const auto a = valuesOf (processor);

    session.selectSlot (1);
    EXPECT_EQ (session.getActiveSlot(), 1);
    expectSameSound (valuesOf (processor), a); // B starts as a copy of A

    session.load (factory ("Ambient Wash"));
    drag (processor, "mix", { 80.0f });
    const auto b = valuesOf (processor);

    session.selectSlot (0);
    expectSameSound (valuesOf (processor), a);
    EXPECT_EQ (session.getSource().name, "Drum Room");
    EXPECT_FALSE (session.isModified());

    session.selectSlot (1);
    expectSameSound (valuesOf (processor), b);
    EXPECT_EQ (session.getSource().name, "Ambient Wash");
    EXPECT_TRUE (session.isModified());

    // B onto A, then A shows B's settings.
    session.copyActiveSlotToOther();
    session.selectSlot (0);
    expectSameSound (valuesOf (processor), b);

    // Undo walks back: the switch, then the copy (A is Drum Room again).
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (session.getActiveSlot(), 1);
    ASSERT_TRUE (history.undo());
    session.selectSlot (0);
    expectSameSound (valuesOf (processor), a);
}

TEST (PresetSession, TheStateCarriesThePresetWhereOlderReadersPassItBy)
{
    const presettest::ScratchDataHome home;
    MorrowglassHallAudioProcessor processor;

    // Holding "Default", the state is exactly the one without presets.
    const auto fresh = saveState (processor);
    const auto freshXml = mgl::state::read (fresh.getData(), (int) fresh.getSize());
    ASSERT_NE (freshXml, nullptr);
    EXPECT_EQ (freshXml->getNumAttributes(), 0);

    processor.getPresetSession().load (factory ("Cathedral"));
    setPlain (processor, "mix", 12.0f);
    const auto saved = saveState (processor);

    const auto xml = mgl::state::read (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Cathedral");
    EXPECT_EQ (xml->getStringAttribute ("presetSource"), "factory");
    EXPECT_EQ (xml->getIntAttribute ("presetModified"), 1);
    EXPECT_EQ (xml->getNumChildElements(), 38);
    for (auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");

    // An older reader hands the tree to the parameter tree as it is (holding
    // back the hall, as every version does during a restore): the attributes
    // ride along and every value is restored.
    MorrowglassHallAudioProcessor older;
    setPlain (older, "verbAlgo", (float) xml->getChildByAttribute ("id", "verbAlgo")->getDoubleAttribute ("value"));
    older.getParameterTree().replaceState (juce::ValueTree::fromXml (*xml));
    expectSameSound (valuesOf (older), valuesOf (processor));

    // This version reads the name back, and still knows what changed.
    MorrowglassHallAudioProcessor reopened;
    restore (reopened, saved);
    expectSameSound (valuesOf (reopened), valuesOf (processor));
    EXPECT_EQ (reopened.getPresetSession().getSource().name, "Cathedral");
    EXPECT_TRUE (reopened.getPresetSession().isModified());
    setPlain (reopened, "mix", factory ("Cathedral").values[(size_t) mgl::parameterIndex ("mix")]);
    EXPECT_FALSE (reopened.getPresetSession().isModified());

    // Its own next state holds the name once, not an old copy beside it.
    const auto again = saveState (reopened);
    const auto againXml = mgl::state::read (again.getData(), (int) again.getSize());
    ASSERT_NE (againXml, nullptr);
    EXPECT_EQ (againXml->getIntAttribute ("presetModified"), 0);
    EXPECT_EQ (againXml->getNumAttributes(), 3);
}

TEST (PresetSession, RestoredPresetAttributesAreCheckedLikeNames)
{
    const presettest::ScratchDataHome home;

    struct Case
    {
        const char* attributes;
        Kind kind;
        juce::String name;
        bool modified;
    };
    const Case cases[] = {
        { "", Kind::factory, "Default", true }, // a state from before presets: decay 7 differs from the defaults
        { "presetName=\"Warm Vox\" presetCategory=\"Vocals\" presetSource=\"user\" presetModified=\"0\"", Kind::user, "Warm Vox", false },
        { "presetName=\"Warm Vox\" presetCategory=\"../../etc\" presetSource=\"user\" presetModified=\"0\"", Kind::none, "Warm Vox", false },
        { "presetName=\"../../passwd\" presetSource=\"user\" presetModified=\"0\"", Kind::none, "../../passwd", false },
        { "presetName=\"Drum&#10;Room\" presetSource=\"factory\" presetModified=\"1\"", Kind::none, "DrumRoom", true },
        { "presetName=\"drum room\" presetSource=\"factory\" presetModified=\"1\"", Kind::factory, "Drum Room", true },
        { "presetName=\"No Such Preset\" presetSource=\"factory\" presetModified=\"1\"", Kind::none, "No Such Preset", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        MorrowglassHallAudioProcessor processor;
        restore (processor, binaryXmlBlock (juce::String ("<PARAMETERS ") + c.attributes
                                            + "><PARAM id=\"decay\" value=\"7\"/></PARAMETERS>"));
        const auto source = processor.getPresetSession().getSource();
        EXPECT_EQ (source.kind, c.kind);
        EXPECT_EQ (source.name, c.name);
        EXPECT_EQ (processor.getPresetSession().isModified(), c.modified);
        EXPECT_EQ (plain (processor, "decay"), 7.0f);
    }
}

TEST (PresetSession, SavedUserPresetsRoundTripThroughTheFolder)
{
    const presettest::ScratchDataHome home;
    MorrowglassHallAudioProcessor source;
    juce::Random random (8);
    for (size_t i = 0; i < mgl::parameterTable.size(); ++i)
        if (mgl::isSoundParameter (i))
            parameter (source, juce::String (mgl::parameterTable[i].id.data(), mgl::parameterTable[i].id.size()))
                .setValueNotifyingHost (random.nextFloat());

    auto& session = source.getPresetSession();
    ASSERT_TRUE (session.saveAs ("Mine", "Everything Moved", false).wasOk());
    EXPECT_EQ (session.getSource().kind, Kind::user);
    EXPECT_FALSE (session.isModified());
    EXPECT_TRUE (session.saveAs ("Mine", "Everything Moved", false).failed()) << "replacing needs the user's yes";

    MorrowglassHallAudioProcessor target;
    const auto listed = mgl::presets::listUserPresets (target.getPresetSession().getUserFolder());
    ASSERT_EQ (listed.size(), 1u);
    ASSERT_TRUE (target.getPresetSession().load (listed.front()).wasOk());
    expectSameSound (valuesOf (target), valuesOf (source));
    EXPECT_EQ (target.getPresetSession().getSource().name, "Everything Moved");
    EXPECT_EQ (target.getPresetSession().getSource().category, "Mine");

    // A file that is not a preset changes nothing.
    ASSERT_TRUE (listed.front().file.replaceWithText ("<MorrowglassPreset product=\"Morrowglass Hall Reverb\" format=\"1\">"));
    setPlain (target, "decay", 1.0f);
    const auto before = valuesOf (target);
    EXPECT_TRUE (target.getPresetSession().load (listed.front()).failed());
    EXPECT_EQ (valuesOf (target), before);
}

// A load while the tail rings is an edit like any other: the output is the
// one the host's automation of the same values gives, bit for bit, and the
// tail rings on into the new settings (halls of other sizes included, whose
// engines rearrange their lines rather than clear them).
TEST (PresetSession, LoadingWhileTheTailRingsIsAnEditLikeAnyOther)
{
    const presettest::ScratchDataHome home;
    const int loadAt = 36 * 1024; // a block boundary, 0.27 s after the noise stops
    const auto input = noiseBurst (2 * 48000, 24000, 0.5f);

    auto renderChangingAt = [&] (const char* from, const std::function<void (MorrowglassHallAudioProcessor&)>& change)
    {
        MorrowglassHallAudioProcessor processor;
        processor.getPresetSession().load (factory (from));
        processor.prepareToPlay (48000.0, 512);
        return render (processor, input, 512, [&] (int start)
        {
            if (start == loadAt)
                change (processor);
        });
    };

    // Same hall, smaller room, shorter decay, narrower, less wet.
    const auto loaded = renderChangingAt ("Acoustic Guitar", [] (auto& p) { p.getPresetSession().load (factory ("Dialogue Room")); });
    const auto automated = renderChangingAt ("Acoustic Guitar", [] (auto& p)
    {
        const auto& target = factory ("Dialogue Room");
        for (size_t i = 0; i < target.values.size(); ++i)
            if (mgl::isSoundParameter (i))
                setPlain (p, juce::String (mgl::parameterTable[i].id.data(), mgl::parameterTable[i].id.size()), target.values[i]);
    });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loaded.getNumSamples(); ++i)
            ASSERT_EQ (loaded.getSample (c, i), automated.getSample (c, i)) << c << ":" << i;

    for (const auto* target : { "Cathedral", "String Section" })
    {
        SCOPED_TRACE (target);
        const auto output = renderChangingAt ("Piano Hall", [target] (auto& p) { p.getPresetSession().load (factory (target)); });
        EXPECT_GT (rms (output, loadAt, 1024), 0.5f * rms (output, loadAt - 1024, 1024)) << "the tail goes on";
    }
}
