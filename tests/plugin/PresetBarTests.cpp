// The editor's preset bar, its dialogs, the hall selector's mark and the
// undo keys, driven as a user drives them.
#include "EditorTestSupport.h"
#include "PresetTestSupport.h"

#include "FactoryPresets.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
// Members are built in declaration order and destroyed in reverse, so the editor and processor
// inside OpenEditor go away before the scratch folder does.
struct OpenEditorWithPresets
{
    // The folder first: the processor finds its presets there.
    presettest::ScratchDataHome home;
    OpenEditor open;

    // Both accessors look the bar and session up on each call, reaching into the editor and
    // processor that open owns.
    PresetBar& bar() { return open.editor->getPresetBar(); }
    PresetSession& session() { return open.processor.getPresetSession(); }

    // Answers the dialog showing (typing into its fields first), and lets the
    // answer's follow-up run.
    void answer (int button, const juce::StringArray& typed = {})
    {
        // An ASSERT inside this void helper returns only from answer, not from the calling test,
        // so the test carries on after recording the fatal failure.
        auto* dialog = bar().getDialog();
        ASSERT_NE (dialog, nullptr);
        // Fields are filled by index in the order given: for save-as the first string is the name
        // and the second the category, as the Keys/Soft Keys case below shows.
        for (int i = 0; i < typed.size(); ++i)
            dialog->getField (i).setText (typed[i], false);
        dialog->getButton (button).triggerClick();
        // triggerClick only posts the click, so the message loop must run before the button's
        // result and any follow-up dialog exist.
        pumpMessages();
    }

    juce::String dialogMessage() { return bar().getDialog() != nullptr ? bar().getDialog()->getMessage() : juce::String ("<none>"); }
};

// Builds a key press with the platform's command modifier, plus Shift when asked; ctrl ('z', true)
// is the redo key used below.
juce::KeyPress ctrl (char key, bool shift = false)
{
    return juce::KeyPress (key, juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0), 0);
}
} // namespace

TEST (PresetBar, SitsInTheHeaderOfBothPagesClearOfEveryControl)
{
    OpenEditor open;
    auto& editor = *open.editor;
    // The bar's rectangle is read once in editor coordinates and compared against the controls of
    // both pages.
    const auto bar = editor.getPresetBar().getBounds();

    EXPECT_EQ (bar, MorrowglassHallAudioProcessorEditor::presetBarArea);
    EXPECT_TRUE (editor.getLocalBounds().contains (bar));
    EXPECT_EQ (editor.getBounds().getWidth(), 800);
    EXPECT_EQ (editor.getBounds().getHeight(), 400);

    // Pages are switched through the pageNum parameter; on each page the bar must stay visible and
    // clear of the page button and of every laid-out control.
    for (int page : { 0, 1 })
    {
        open.setValue ("pageNum", (float) page);
        EXPECT_TRUE (editor.getPresetBar().isVisible());
        EXPECT_FALSE (bar.intersects (editor.getPageNavButton().getBounds()));

        for (auto& place : editor.layout())
            EXPECT_FALSE (bar.intersects (juce::Rectangle<int> { place.x, place.y, place.w, place.h })) << place.parameterID;
    }

    // Every child of the bar must lie within the bar's own bounds, so none of its controls is
    // clipped.
    for (auto* child : editor.getPresetBar().getChildren())
        EXPECT_TRUE (editor.getPresetBar().getLocalBounds().contains (child->getBounds())) << child->getName();
}

TEST (PresetBar, BrowsesPresetsAndMarksMovedSettings)
{
    OpenEditorWithPresets fixture;
    auto& bar = fixture.bar();
    const auto& factory = mgl::presets::factoryPresets();

    // A fresh instance shows "Default", and one step forward shows factory[1], so Default sits at
    // index 0 of the factory list.
    EXPECT_EQ (bar.getShownName(), "Default");
    bar.getNextButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (bar.getShownName(), juce::String (factory[1].name.data(), factory[1].name.size()));

    fixture.open.setValue ("decay", 11.0f);
    // The bar is refreshed before its text is read, so the mark reflects the new decay value.
    bar.refresh();
    EXPECT_TRUE (bar.getShownName().endsWith (" *"));

    // From index 1, two steps back pass index 0 and then wrap to the last factory entry.
    bar.getPreviousButton().triggerClick();
    bar.getPreviousButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (bar.getShownName(), juce::String (factory.back().name.data(), factory.back().name.size())) << "browsing wraps round";
}

TEST (PresetBar, SaveAsAsksBeforeReplacingAndRefusesBadNames)
{
    OpenEditorWithPresets fixture;
    auto& bar = fixture.bar();
    // A save with name "Soft Keys" and category "Keys" lands in a Keys subfolder with the
    // .mgpreset extension.
    const auto file = fixture.home.presets().getChildFile ("Keys/Soft Keys.mgpreset");

    fixture.open.setValue ("decay", 3.3f);
    bar.saveAs();
    fixture.answer (0, { "Soft Keys", "Keys" });
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (bar.getShownName(), "Soft Keys");
    // The first file's text is kept so later steps can tell whether the file was rewritten.
    const auto first = file.loadFileAsString();

    // The same name again: the user is asked, and "Cancel" keeps the file.
    fixture.open.setValue ("decay", 6.6f);
    bar.saveAs();
    fixture.answer (0, { "Soft Keys", "Keys" });
    // The same name with replacing not yet allowed brings a follow-up dialog; button 1 there is
    // Cancel.
    EXPECT_TRUE (fixture.dialogMessage().contains ("already exists")) << fixture.dialogMessage();
    fixture.answer (1);
    EXPECT_EQ (file.loadFileAsString(), first);

    // Save over the loaded user preset asks too; "Replace" writes.
    bar.getSaveButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (fixture.dialogMessage().contains ("Replace")) << fixture.dialogMessage();
    fixture.answer (0);
    // The rewritten file now holds decay 6.6, so its text differs from the first save's.
    EXPECT_NE (file.loadFileAsString(), first);
    EXPECT_FALSE (fixture.session().isModified());

    // Names that would leave the folder, or take a factory preset's, are refused with a message.
    for (const auto* name : { "../Outside", "Vocal Hall" })
    {
        SCOPED_TRACE (name);
        // Each refusal shows a message dialog, which button 0 dismisses before the next name is
        // tried.
        bar.saveAs();
        fixture.answer (0, { name, "" });
        EXPECT_TRUE (fixture.dialogMessage().contains ("cannot") || fixture.dialogMessage().contains ("factory"))
            << fixture.dialogMessage();
        fixture.answer (0);
    }
    // The sibling of the presets folder is where "../Outside" would have landed.
    EXPECT_FALSE (fixture.home.presets().getSiblingFile ("Outside.mgpreset").exists());
    // Only Soft Keys remains: neither refused name left a file.
    EXPECT_EQ (mgl::presets::listUserPresets (fixture.home.presets()).size(), 1u);
}

TEST (PresetBar, RenamesAndDeletesTheLoadedUserPreset)
{
    OpenEditorWithPresets fixture;
    auto& bar = fixture.bar();
    // Saved straight through the session with no category and no replacing, so the file sits at
    // the folder's top level.
    ASSERT_TRUE (fixture.session().saveAs ({}, "First Name", false).wasOk());

    bar.renameCurrent();
    fixture.answer (0, { "Second Name" });
    EXPECT_EQ (bar.getShownName(), "Second Name");
    EXPECT_TRUE (fixture.home.presets().getChildFile ("Second Name.mgpreset").existsAsFile());
    EXPECT_FALSE (fixture.home.presets().getChildFile ("First Name.mgpreset").exists());

    bar.deleteCurrent();
    // Button 1 on the delete question cancels, and the file stays.
    fixture.answer (1); // "Cancel"
    EXPECT_TRUE (fixture.home.presets().getChildFile ("Second Name.mgpreset").existsAsFile());
    bar.deleteCurrent();
    fixture.answer (0);
    EXPECT_FALSE (fixture.home.presets().getChildFile ("Second Name.mgpreset").exists());
    EXPECT_EQ (fixture.session().getSource().kind, PresetSession::Source::Kind::none) << "nothing left to save over";
}

TEST (PresetBar, SlotButtonsSwitchAndTheUndoKeysWorkWhileTheEditorHasFocus)
{
    OpenEditorWithPresets fixture;
    auto& bar = fixture.bar();
    auto& editor = *fixture.open.editor;

    // Slot 1 is B; the edits below all happen in B.
    bar.getSlotButton (1).triggerClick();
    pumpMessages();
    EXPECT_TRUE (bar.getSlotButton (1).getToggleState());
    EXPECT_FALSE (bar.getSlotButton (0).getToggleState());

    // A drag on a knob (its attachment's gesture), then a preset: two steps.
    auto& decay = fixture.open.parameter ("decay");
    decay.beginChangeGesture();
    fixture.open.setValue ("decay", 5.0f);
    fixture.open.setValue ("decay", 7.0f);
    decay.endChangeGesture();
    bar.step (1);
    bar.refresh();
    EXPECT_TRUE (bar.getUndoButton().isEnabled());

    // The first undo takes back the preset load (decay back to 7), the second the whole drag (back
    // to 2.5), and Shift with the same key redoes the drag.
    EXPECT_TRUE (editor.keyPressed (ctrl ('z')));
    EXPECT_NEAR (fixture.open.value ("decay"), 7.0f, 1e-4f);
    EXPECT_TRUE (editor.keyPressed (ctrl ('z')));
    EXPECT_NEAR (fixture.open.value ("decay"), 2.5f, 1e-4f);
    EXPECT_TRUE (editor.keyPressed (ctrl ('z', true)));
    EXPECT_NEAR (fixture.open.value ("decay"), 7.0f, 1e-4f);
    // keyPressed returns false for an unmodified z, so the key passes on to other handlers.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('z', 0, 'z'))) << "a plain z is not the editor's";

    bar.getSlotButton (0).triggerClick();
    pumpMessages();
    // Back on A, decay is 2.5, untouched by every edit made in B.
    EXPECT_NEAR (fixture.open.value ("decay"), 2.5f, 1e-4f) << "A kept its own settings";
}

TEST (HallSelector, MarksAHallNotHeldAndLoadsItWhenChosenAgain)
{
    OpenEditor open;
    auto& box = open.editor->getAlgorithmBox();

    // A fresh instance shows hall 2 by name but holds the defaults, so the box is marked from the
    // start.
    EXPECT_EQ (box.getText(), "Concert Hall L");
    EXPECT_TRUE (box.isMarked()) << "a fresh instance holds the defaults, not the hall's values";

    // Choosing the hall already shown still loads its values, which sets decay to 4.0 and clears
    // the mark.
    box.choose (2); // the hall shown, picked again in the menu
    EXPECT_NEAR (open.value ("decay"), 4.0f, 1e-5f);
    EXPECT_FALSE (box.isMarked());

    open.setValue ("roomSize", 20.0f);
    // The mark is recomputed by hand after the edit, before it is read.
    box.refreshMark();
    EXPECT_TRUE (box.isMarked()) << "edited since";
    EXPECT_EQ (box.getText(), "Concert Hall L");

    // The mark shows: an asterisk after the name.
    const auto marked = box.createComponentSnapshot (box.getLocalBounds());
    box.choose (2);
    const auto plain = box.createComponentSnapshot (box.getLocalBounds());
    int differing = 0;
    for (int y = 0; y < marked.getHeight(); ++y)
        for (int x = 0; x < marked.getWidth(); ++x)
            differing += marked.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 10);

    // Undoing the second choose brings back the room size of 20 set before it.
    ASSERT_TRUE (open.processor.getEditHistory().undo());
    EXPECT_NEAR (open.value ("roomSize"), 20.0f, 1e-4f);
}
