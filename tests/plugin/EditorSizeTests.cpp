// The editor at any size: the 2:1 window from 75 % to 200 %, the layout scaled
// as a whole, the size remembered by the instance (in its state) and as the
// user's default, and the art rendered for the pixels shown.
#include "EditorTestSupport.h"
#include "PresetTestSupport.h"
#include "ProcessorTestSupport.h"

#include "FactoryPresets.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

using namespace editortest;
using testsupport::restore;
using testsupport::saveState;

namespace
{
// The root of a state block as XML.
std::unique_ptr<juce::XmlElement> rootOf (const juce::MemoryBlock& block)
{
    return mgl::state::read (block.getData(), (int) block.getSize());
}

// A state block whose root carries this editorWidth text.
juce::MemoryBlock stateWithWidth (const juce::String& width)
{
    MorrowglassHallAudioProcessor source;
    auto xml = rootOf (saveState (source));
    xml->setAttribute ("editorWidth", width);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// A component's bounds in the window's coordinates.
juce::Rectangle<float> inWindow (MorrowglassHallAudioProcessorEditor& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds().toFloat());
}
} // namespace

TEST (EditorSize, TheWindowKeepsTwoToOneBetweenItsLimits)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    EXPECT_TRUE (editor.isResizable()) << "hosts may resize it";
    EXPECT_EQ (constrainer->getMinimumWidth(), 600);
    EXPECT_EQ (constrainer->getMinimumHeight(), 300);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 800);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 2.0);

    // What the corner handle and the LV2 host's resizing go through: the
    // side that moved less in proportion follows the other.
    struct Case { juce::Rectangle<int> asked; juce::Point<int> given; };
    const Case cases[] = {
        { { 0, 0, 1200, 600 }, { 1200, 600 } },
        { { 0, 0, 1000, 700 }, { 1400, 700 } },
        { { 0, 0, 1100, 500 }, { 1100, 550 } },
        { { 0, 0, 3000, 1500 }, { 1600, 800 } },   // beyond 200 %
        { { 0, 0, 300, 150 }, { 600, 300 } },      // below 75 %
        { { 0, 0, 2000, 600 }, { 1600, 800 } },
    };

    for (auto& c : cases)
    {
        editor.setBoundsConstrained (c.asked);
        EXPECT_EQ (editor.getWidth(), c.given.x) << c.asked.toString();
        EXPECT_EQ (editor.getHeight(), c.given.y) << c.asked.toString();
    }
}

TEST (EditorSize, EveryControlKeepsItsPlaceScaledWithTheWindow)
{
    OpenEditor open;
    auto& editor = *open.editor;
    const auto layoutOf = [&] (const char* id) { return editor.getControlForParameter (id)->getBounds().toFloat(); };

    for (const int width : { 600, 1000, 1200, 1600 })
    {
        editor.setSize (width, width / 2);
        const auto scale = (float) width / 800.0f;
        EXPECT_FLOAT_EQ (editor.getContent().getScale(), scale);

        for (const auto* id : { "decay", "focusStrength", "mix", "verbAlgo", "eqLoCut" })
        {
            const auto shown = inWindow (editor, *editor.getControlForParameter (id));
            const auto expected = layoutOf (id) * scale;
            EXPECT_NEAR (shown.getX(), expected.getX(), 0.01f) << id << " at " << width;
            EXPECT_NEAR (shown.getY(), expected.getY(), 0.01f) << id << " at " << width;
            EXPECT_NEAR (shown.getWidth(), expected.getWidth(), 0.01f) << id << " at " << width;
            EXPECT_NEAR (shown.getHeight(), expected.getHeight(), 0.01f) << id << " at " << width;
        }

        // The content fills the window; the corner handle sits in its corner.
        EXPECT_EQ (inWindow (editor, editor.getContent()), editor.getLocalBounds().toFloat());
        EXPECT_EQ (editor.getResizeGrip().getBounds().getBottomRight(), editor.getLocalBounds().getBottomRight());
    }
}

// The preset bar, its buttons and its dialogs scale with the layout, as does
// anything else added to the editor itself (the framework's tooltip window).
TEST (EditorSize, ThePresetBarAndAComponentAddedToTheEditorScaleWithTheLayout)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& bar = editor.getPresetBar();
    juce::TextButton added ("added");

    editor.addAndMakeVisible (added);
    added.setBounds (168, 8, 100, 24);
    editor.setSize (1200, 600);

    EXPECT_EQ (added.getParentComponent(), &editor.getContent());
    EXPECT_TRUE (added.isVisible());
    EXPECT_EQ (inWindow (editor, added), (juce::Rectangle<float> (252.0f, 12.0f, 150.0f, 36.0f)));
    editor.getContent().removeChildComponent (&added);

    EXPECT_EQ (bar.getParentComponent(), &editor.getContent());
    EXPECT_EQ (inWindow (editor, bar), MorrowglassHallAudioProcessorEditor::presetBarArea.toFloat() * 1.5f);
    auto& save = bar.getSaveButton();
    EXPECT_EQ (inWindow (editor, save), editor.getContent().getLocalArea (&save, save.getLocalBounds()).toFloat() * 1.5f);

    bar.saveAs();
    auto* dialog = bar.getDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (inWindow (editor, *dialog), editor.getLocalBounds().toFloat()) << "the dialog covers the window";
    dialog->answer (dialog->getNumButtons() - 1);
}

TEST (EditorSize, TheChosenSizeIsTheInstancesAndTheUsersDefault)
{
    OpenEditor open;
    EXPECT_EQ (open.processor.getEditorWidth(), 0) << "nothing chosen yet";

    open.editor->setSize (1200, 600);
    EXPECT_EQ (open.processor.getEditorWidth(), 1200);

    // The default is written once the window has settled, at the latest when
    // it closes.
    open.editor.reset();
    EXPECT_EQ (open.settings.storedDefaultWidth(), 1200);

    // The instance reopens at its own size, a new instance at the default.
    open.open();
    EXPECT_EQ (open.editor->getWidth(), 1200);
    EXPECT_EQ (open.editor->getHeight(), 600);

    MorrowglassHallAudioProcessor another;
    MorrowglassHallAudioProcessorEditor anothersEditor (another, another.getParameterTree());
    EXPECT_EQ (anothersEditor.getWidth(), 1200);
    EXPECT_EQ (another.getEditorWidth(), 0) << "opening at the default chooses nothing";

    // The instance's own size beats the default.
    open.editor->setSize (1000, 500);
    open.editor.reset();
    open.settings.storeDefaultWidth ("1400");
    open.open();
    EXPECT_EQ (open.editor->getWidth(), 1000);
}

TEST (EditorSize, OpeningAndClosingWritesNoSettings)
{
    OpenEditor open;
    open.editor.reset();
    EXPECT_FALSE (open.settings.editorSettings().exists());
}

TEST (EditorSize, TheStateCarriesTheSizeWhereOlderReadersIgnoreIt)
{
    OpenEditor open;
    EXPECT_FALSE (rootOf (saveState (open.processor))->hasAttribute ("editorWidth")) << "no size chosen, none saved";

    open.editor->setSize (1400, 700);
    const auto block = saveState (open.processor);
    const auto root = rootOf (block);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getIntAttribute ("editorWidth"), 1400);
    EXPECT_EQ (root->getNumChildElements(), 38) << "one child per parameter, as before";

    // A new instance restored from it opens at that size, over the default.
    OpenEditor reopened (900);
    reopened.editor.reset();
    restore (reopened.processor, block);
    EXPECT_EQ (reopened.processor.getEditorWidth(), 1400);
    reopened.open();
    EXPECT_EQ (reopened.editor->getWidth(), 1400);

    // The size never joins the parameter tree: saving again writes it once,
    // from the instance.
    const auto again = rootOf (saveState (reopened.processor));
    EXPECT_EQ (again->getIntAttribute ("editorWidth"), 1400);
    EXPECT_FALSE (reopened.processor.getParameterTree().state.hasProperty ("editorWidth"));
}

// The size is the instance's, beside the preset it holds: presets carry
// parameter values only, so saving, loading and comparing them neither writes
// nor moves the size.
TEST (EditorSize, TheSizeStaysOutOfPresetsAndBesideThePresetHeld)
{
    const presettest::ScratchDataHome dataHome;
    OpenEditor open;
    auto& session = open.processor.getPresetSession();
    open.editor->setSize (1400, 700);

    session.load (mgl::presets::factoryPresets().front());
    ASSERT_TRUE (session.saveAs ("Mine", "Wide", false).wasOk());
    session.selectSlot (1);
    session.selectSlot (0);
    EXPECT_EQ (open.processor.getEditorWidth(), 1400);
    EXPECT_EQ (open.editor->getWidth(), 1400);

    const auto files = presettest::ScratchDataHome::entriesOf (dataHome.presets().getChildFile ("Mine"));
    ASSERT_EQ (files.size(), 1);
    for (const auto& entry : files)
        EXPECT_FALSE (entry.contains ("editorWidth") || entry.contains ("1400")) << entry;

    MorrowglassHallAudioProcessor restored;
    restore (restored, saveState (open.processor));
    EXPECT_EQ (restored.getEditorWidth(), 1400);
    EXPECT_EQ (restored.getPresetSession().getSource().name, "Wide");
}

TEST (EditorSize, StoredWidthsAreReadWithCare)
{
    struct Case { const char* stored; int width; };
    const Case cases[] = {
        { "1200", 1200 },    { "1000.4", 1000 }, { "5000", 1600 }, { "10", 600 },
        { "-800", 0 },       { "wide", 0 },      { "nan", 0 },     { "1e400", 0 },
        { "", 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stored);

        // In a saved state...
        MorrowglassHallAudioProcessor processor;
        restore (processor, stateWithWidth (c.stored));
        EXPECT_EQ (processor.getEditorWidth(), c.width);

        // ...and in the settings file.
        OpenEditor open;
        open.editor.reset();
        open.settings.storeDefaultWidth (c.stored);
        open.open();
        EXPECT_EQ (open.editor->getWidth(), c.width > 0 ? c.width : 800);
        EXPECT_EQ (open.editor->getHeight(), open.editor->getWidth() / 2);
    }

    // A state without a size (saved before sizes were kept, or before one was
    // chosen) leaves none.
    MorrowglassHallAudioProcessor fresh, processor;
    processor.setEditorWidth (1200);
    restore (processor, saveState (fresh));
    EXPECT_EQ (processor.getEditorWidth(), 0);
}

// The art is drawn for the pixels it lands on: at 200 %, or at 100 % on a
// screen (or under a host scale) of 2, the page is rendered 1600 x 800, never
// the 800 x 400 one enlarged.
TEST (EditorSize, TheArtIsRenderedForThePixelsShown)
{
    OpenEditor open;
    auto& editor = *open.editor;

    struct Case { int width; float screenScale; int artWidth; };
    const Case cases[] = { { 800, 1.0f, 800 }, { 1600, 1.0f, 1600 }, { 1200, 1.0f, 1200 }, { 800, 2.0f, 1600 }, { 1200, 1.5f, 1800 } };

    for (auto& c : cases)
    {
        editor.setSize (c.width, c.width / 2);
        const auto shot = editor.createComponentSnapshot (editor.getLocalBounds(), true, c.screenScale);
        const auto& art = editor.getContent().getBackground().getRendered (mgl::art::Page::dashboard);
        EXPECT_EQ (shot.getWidth(), c.artWidth) << c.width << " at " << c.screenScale;
        EXPECT_EQ (art.getWidth(), c.artWidth) << c.width << " at " << c.screenScale;
        EXPECT_EQ (art.getHeight(), c.artWidth / 2) << c.width << " at " << c.screenScale;
    }
}
