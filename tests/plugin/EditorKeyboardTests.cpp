// The editor from the keyboard: Tab through the shown controls in reading
// order with a ring around the focused one, keys that step a control by the
// documented amounts (each step one host gesture), Enter for the typed entry,
// Ctrl+Tab for the page, Space and the arrows on the hall selector, and every
// other key left for the host.
#include "EditorTestSupport.h"

#include "ReadingOrderTraverser.h"
#include "host/X11Grab.h"

#include <gtest/gtest.h>

#include <vector>

using namespace editortest;

namespace
{
using Key = juce::KeyPress;

const juce::ModifierKeys noMods;
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);

// The preset bar runs across the top of both pages (undo and redo are
// disabled, so left out, while there is nothing to undo).
const std::vector<juce::String> presetBarOrder { "previousPreset", "nextPreset", "presetName", "savePreset",
                                                  "slotA",          "slotB",      "copySlot" };

std::vector<juce::String> afterPresetBar (std::initializer_list<const char*> ids)
{
    auto order = presetBarOrder;
    order.insert (order.end(), ids.begin(), ids.end());
    return order;
}

const auto dashboardOrder = afterPresetBar ({ "verbAlgo", "focusStrength", "decay", "colorAir", "focusRecovery",
                                              "preDelay", "diffusion", "colorWarmth", "inputGain", "mix", "outputGain" });
const auto advancedOrder = afterPresetBar ({ "roomSize", "dampingHiFreq", "dampingLoFreq", "modRate", "eqHiCut", "width",
                                             "dampingHiMult", "dampingLoMult", "modDepth", "eqLoCut" });

// The parameter a control stands for.
juce::String idOf (MorrowglassHallAudioProcessorEditor& editor, juce::Component* c)
{
    if (c == &editor.getAlgorithmBox())
        return "verbAlgo";

    return c != nullptr ? c->getName() : juce::String ("(none)");
}

bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

// The editor in a window of its own, where it can take the keyboard focus and
// keys arrive as the window system delivers them.
struct EditorOnScreen : OpenEditor
{
    EditorOnScreen()
    {
        morrowglass::ignoreX11Errors();
        editor->addToDesktop (0);
        editor->setVisible (true);
        peer = editor->getPeer();
    }

    ~EditorOnScreen() { juce::PopupMenu::dismissAllActiveMenus(); }

    // Returns whether the editor used the key (false: it goes on to the host).
    bool press (int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0)
    {
        return peer->handleKeyPress (Key (keyCode, mods, character));
    }

    juce::String focused() { return idOf (*editor, juce::Component::getCurrentlyFocusedComponent()); }

    juce::ComponentPeer* peer = nullptr;
};
} // namespace

TEST (EditorKeyboard, TabGoesThroughTheShownControlsInReadingOrder)
{
    OpenEditor open;
    auto& editor = *open.editor;

    for (int page : { 0, 1 })
    {
        open.setValue ("pageNum", (float) page);
        const auto& expected = page == 0 ? dashboardOrder : advancedOrder;
        ReadingOrderTraverser traverser (editor.getContent());

        std::vector<juce::String> forwards;
        auto* c = traverser.getNextComponent (&editor.getContent());
        for (size_t i = 0; i < expected.size(); ++i, c = traverser.getNextComponent (c))
            forwards.push_back (idOf (editor, c));
        EXPECT_EQ (forwards, expected) << "page " << page;
        EXPECT_EQ (idOf (editor, c), expected.front()) << "round again from the end";

        std::vector<juce::String> backwards;
        c = traverser.getPreviousComponent (&editor.getContent());
        for (size_t i = 0; i < expected.size(); ++i, c = traverser.getPreviousComponent (c))
            backwards.insert (backwards.begin(), idOf (editor, c));
        EXPECT_EQ (backwards, expected) << "page " << page;
    }
}

TEST (EditorKeyboard, KeysStepAControlByTheDocumentedAmountsOneGestureEach)
{
    struct Case { int key; juce::ModifierKeys mods; double from, to; };
    const Case cases[] = {
        { Key::upKey, noMods, 0.5, 0.51 },      { Key::rightKey, noMods, 0.5, 0.51 },
        { Key::downKey, noMods, 0.5, 0.49 },    { Key::leftKey, noMods, 0.5, 0.49 },
        { Key::upKey, shift, 0.5, 0.501 },      { Key::downKey, shift, 0.5, 0.499 },
        { Key::pageUpKey, noMods, 0.5, 0.6 },   { Key::pageDownKey, noMods, 0.5, 0.4 },
        { Key::homeKey, noMods, 0.5, 0.0 },     { Key::endKey, noMods, 0.5, 1.0 },
        { Key::upKey, noMods, 0.995, 1.0 },     { Key::pageDownKey, noMods, 0.05, 0.0 },   // stops at the ends
    };

    for (const auto* id : { "decay", "eqHiCut", "mix" })
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + " key " + juce::String (c.key) + " from " + juce::String (c.from));
            OpenEditor open;
            auto& p = open.parameter (id);
            p.setValueNotifyingHost ((float) c.from);
            auto& slider = *open.editor->getSliderForParameter (id);
            ParameterWatch watch (p);

            EXPECT_TRUE (slider.keyPressed (Key (c.key, c.mods, 0)));
            EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()), c.to, 1e-5);
            EXPECT_NEAR (p.getValue(), c.to, 1e-5) << "the host heard it";
            EXPECT_EQ (watch.gestureBegins, 1);
            EXPECT_EQ (watch.gestureEnds, 1);
            EXPECT_EQ (watch.valueChanges, 1);
        }

    // At an end, a step past it changes nothing and tells the host nothing.
    OpenEditor open;
    open.parameter ("decay").setValueNotifyingHost (1.0f);
    ParameterWatch watch (open.parameter ("decay"));
    EXPECT_TRUE (open.editor->getSliderForParameter ("decay")->keyPressed (Key (Key::upKey)));
    EXPECT_EQ (watch.gestureBegins, 0);
}

TEST (EditorKeyboard, TheLabelShowsTheValueWhileKeysSetItAndTheNameOnceTheFocusMovesOn)
{
    OpenEditor open;
    open.setValue ("decay", 2.5f);
    auto& slider = *open.editor->getSliderForParameter ("decay");
    auto& label = *open.editor->getLabelForParameter ("decay");

    slider.keyPressed (Key (Key::pageUpKey));
    EXPECT_EQ (label.getText(), slider.getTextFromValue (slider.getValue()));
    EXPECT_EQ (label.getText(), open.parameter ("decay").getCurrentValueAsText());

    slider.focusLost (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (label.getText(), "Decay");
}

TEST (EditorKeyboard, KeysTheEditorDoesNotUseGoToTheHost)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& slider = *editor.getSliderForParameter ("decay");
    const auto before = slider.getValue();

    // Space (a host's transport), Escape, letters, a host's Ctrl chords, Tab (the
    // framework moves the focus) and arrows with Ctrl or Alt.
    const Key unused[] = { Key (Key::spaceKey, noMods, ' '), Key (Key::escapeKey), Key ('a', noMods, 'a'),
                           Key ('s', ctrl, 's'), Key ('q', ctrl.withFlags (juce::ModifierKeys::shiftModifier), 'Q'),
                           Key (Key::tabKey), Key (Key::tabKey, shift, 0), Key (Key::upKey, ctrl, 0),
                           Key (Key::upKey, juce::ModifierKeys (juce::ModifierKeys::altModifier), 0) };

    for (auto& key : unused)
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_FALSE (slider.keyPressed (key));
        EXPECT_FALSE (editor.getContent().keyPressed (key));
        EXPECT_FALSE (editor.keyPressed (key));
    }

    EXPECT_EQ (slider.getValue(), before);
}

TEST (EditorKeyboard, EnterOpensTheEntryAndEscapeLeavesIt)
{
    OpenEditor open;
    open.setValue ("decay", 3.0f);
    auto& slider = *open.editor->getSliderForParameter ("decay");
    auto& label = *open.editor->getLabelForParameter ("decay");
    ParameterWatch watch (open.parameter ("decay"));

    ASSERT_TRUE (slider.keyPressed (Key (Key::returnKey)));
    auto* entry = label.getCurrentTextEditor();
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getText(), "3.00 s");

    entry->setText ("7", false);
    entry->keyPressed (Key (Key::escapeKey));
    pumpMessages();
    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_EQ (open.value ("decay"), 3.0f);
    EXPECT_EQ (watch.gestureBegins, 0);

    // After keys have shown the value in the label, Escape still changes nothing.
    slider.keyPressed (Key (Key::upKey));
    const auto stepped = open.value ("decay");
    slider.keyPressed (Key (Key::returnKey));
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText ("9", false);
    label.getCurrentTextEditor()->keyPressed (Key (Key::escapeKey));
    pumpMessages();
    EXPECT_EQ (open.value ("decay"), stepped);

    // Enter, a host's text, Enter: one gesture.
    slider.keyPressed (Key (Key::returnKey));
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText ("2.2 s", false);
    const auto gesturesBefore = watch.gestureBegins;
    label.getCurrentTextEditor()->keyPressed (Key (Key::returnKey));
    pumpMessages();
    EXPECT_NEAR (open.value ("decay"), 2.2f, 1e-5f);
    EXPECT_EQ (watch.gestureBegins - gesturesBefore, 1);
    EXPECT_EQ (label.getText(), "Decay");
}

TEST (EditorKeyboard, TheHallSelectorStepsWithTheArrowsInOneGestureEach)
{
    OpenEditor open;
    auto& box = open.editor->getAlgorithmBox();
    ParameterWatch watch (open.parameter ("verbAlgo"));

    EXPECT_TRUE (box.keyPressed (Key (Key::downKey)));
    pumpMessages();
    EXPECT_EQ (open.value ("verbAlgo"), 3.0f);
    EXPECT_TRUE (box.keyPressed (Key (Key::upKey)));
    pumpMessages();
    EXPECT_TRUE (box.keyPressed (Key (Key::upKey)));
    pumpMessages();
    EXPECT_EQ (open.value ("verbAlgo"), 1.0f);
    EXPECT_EQ (watch.gestureBegins, 3);
    EXPECT_EQ (watch.gestureEnds, 3);
}

// The real path of a key: the window's focus and the framework's dispatch.
TEST (EditorKeyboard, OnScreenTabMovesAVisibleRingAndCtrlTabSwitchesThePage)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    EditorOnScreen screen;
    auto& editor = *screen.editor;
    auto& ring = editor.getContent().getFocusRing();
    ASSERT_NE (screen.peer, nullptr);

    editor.getContent().grabKeyboardFocus();
    if (! editor.getContent().hasKeyboardFocus (false))
        GTEST_SKIP() << "the window system gave the window no keyboard focus";

    EXPECT_EQ (ring.getRingedComponent(), nullptr);

    std::vector<juce::String> visited;
    for (size_t i = 0; i < dashboardOrder.size(); ++i)
    {
        EXPECT_TRUE (screen.press (Key::tabKey, noMods, '\t'));
        visited.push_back (screen.focused());

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_EQ (ring.getRingedComponent(), focused) << visited.back();
        const auto area = ring.getRingArea();
        EXPECT_TRUE (area.contains (ring.getLocalArea (focused, focused->getLocalBounds().toFloat()))) << visited.back();
    }
    EXPECT_EQ (visited, dashboardOrder);

    EXPECT_TRUE (screen.press (Key::tabKey, shift, '\t'));
    EXPECT_EQ (screen.focused(), dashboardOrder[dashboardOrder.size() - 2]);

    // Arrows step the focused control; Space and letters reach the host.
    auto& mix = *editor.getSliderForParameter ("mix");
    mix.grabKeyboardFocus();
    const auto before = mix.getValue();
    EXPECT_TRUE (screen.press (Key::downKey));
    EXPECT_LT (mix.getValue(), before);
    EXPECT_FALSE (screen.press (Key::spaceKey, noMods, ' '));
    EXPECT_FALSE (screen.press ('m', noMods, 'm'));

    // Ctrl+Tab: the other page, its first control focused.
    EXPECT_TRUE (screen.press (Key::tabKey, ctrl, '\t'));
    EXPECT_EQ (screen.value ("pageNum"), 1.0f);
    EXPECT_EQ (screen.focused(), advancedOrder.front());
    EXPECT_TRUE (screen.press (Key::tabKey, noMods, '\t'));
    EXPECT_EQ (screen.focused(), advancedOrder[1]);
    EXPECT_TRUE (screen.press (Key::tabKey, ctrl.withFlags (juce::ModifierKeys::shiftModifier), '\t'));
    EXPECT_EQ (screen.value ("pageNum"), 0.0f);
    EXPECT_EQ (screen.focused(), dashboardOrder.front());

    // Space opens the hall selector's list.
    screen.editor->getContent().focusFromKeyboard (editor.getAlgorithmBox());
    EXPECT_TRUE (screen.press (Key::spaceKey, noMods, ' '));
    EXPECT_TRUE (editor.getAlgorithmBox().isPopupActive());
}

// The preset bar's buttons answer Space and Enter like any button, and undo
// joins the order once there is something to undo.
TEST (EditorKeyboard, OnScreenThePresetBarWorksFromTheKeyboard)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    EditorOnScreen screen;
    auto& editor = *screen.editor;
    auto& bar = editor.getPresetBar();

    editor.getContent().grabKeyboardFocus();
    if (! editor.getContent().hasKeyboardFocus (false))
        GTEST_SKIP() << "the window system gave the window no keyboard focus";

    const auto shownFirst = bar.getShownName();
    ASSERT_TRUE (screen.press (Key::tabKey, noMods, '\t'));
    ASSERT_EQ (screen.focused(), "previousPreset");
    ASSERT_TRUE (screen.press (Key::tabKey, noMods, '\t'));
    ASSERT_EQ (screen.focused(), "nextPreset");

    // A button's click arrives as a message, as a mouse click's does.
    EXPECT_TRUE (screen.press (Key::spaceKey, noMods, ' '));
    pumpMessages();
    const auto shownNext = bar.getShownName();
    EXPECT_NE (shownNext, shownFirst);
    EXPECT_TRUE (screen.press (Key::returnKey, noMods, '\r'));
    pumpMessages();
    EXPECT_NE (bar.getShownName(), shownNext);

    // Loading presets made undo possible: it follows Copy in the order.
    editor.getContent().focusFromKeyboard (bar.getCopyButton());
    EXPECT_TRUE (screen.press (Key::tabKey, noMods, '\t'));
    EXPECT_EQ (screen.focused(), "undo");
    EXPECT_TRUE (screen.press (Key::returnKey, noMods, '\r'));
    pumpMessages();
    EXPECT_EQ (bar.getShownName(), shownNext);
}

// A click focuses the control it lands on, for the keys, but shows no ring.
TEST (EditorKeyboard, OnScreenAClickFocusesWithoutARing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    EditorOnScreen screen;
    auto& editor = *screen.editor;
    auto& decay = *editor.getSliderForParameter ("decay");
    const auto centre = editor.getLocalPoint (&decay, decay.getLocalBounds().getCentre()).toFloat();
    const auto time = juce::Time::getMillisecondCounter();

    screen.peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre,
                                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    screen.peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, juce::ModifierKeys(),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 10);

    if (! decay.hasKeyboardFocus (false))
        GTEST_SKIP() << "the window system gave the window no keyboard focus";

    EXPECT_EQ (editor.getContent().getFocusRing().getRingedComponent(), nullptr);

    const auto before = decay.getValue();
    EXPECT_TRUE (screen.press (Key::upKey));
    EXPECT_GT (decay.getValue(), before);

    // Tab from there shows the ring again.
    EXPECT_TRUE (screen.press (Key::tabKey, noMods, '\t'));
    EXPECT_EQ (screen.focused(), "colorAir");
    EXPECT_NE (editor.getContent().getFocusRing().getRingedComponent(), nullptr);
}
