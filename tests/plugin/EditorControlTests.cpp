// The controls: labels that show values and take typed values, the algorithm
// box, and the safety of the label reset that a commit leaves pending.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace editortest;

namespace
{
// Opens the label's inline entry as a click would, or returns nullptr.
juce::TextEditor* openEntry (juce::Label& label)
{
    label.showEditor();
    return label.getCurrentTextEditor();
}

// Replaces the pre-filled value with typed text and ends the entry with a
// key; the key is delivered through the message loop. The text goes in
// without a change message: in a window without keyboard focus (as here) the
// label would take any change message for a loss of focus and commit at once.
void typeAndPress (juce::Label& label, const juce::String& typed, int keyCode)
{
    auto* entry = openEntry (label);
    ASSERT_NE (entry, nullptr);
    entry->setText (typed, false);
    entry->keyPressed (juce::KeyPress (keyCode));
}

// The smallest rectangle holding every pixel an image paints.
juce::Rectangle<int> paintedArea (const juce::Image& image)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}
} // namespace

TEST (EditorControls, EntryOpensWithTheHostsValueText)
{
    struct Case { const char* id; float value; const char* shown; };
    const Case cases[] = {
        { "decay", 2.5f, "2.50 s" },
        { "eqHiCut", 12000.0f, "12.0 kHz" },
        { "eqLoCut", 250.0f, "250 Hz" },
        { "outputGain", -3.0f, "-3.0 dB" },
        { "dampingLoMult", 0.5f, "0.50 x" },
        { "preDelay", 35.0f, "35 ms" },
        { "mix", 60.0f, "60 %" },
    };

    OpenEditor open;

    for (auto& c : cases)
    {
        open.setValue (c.id, c.value);
        auto& label = *open.editor->getLabelForParameter (c.id);
        auto* entry = openEntry (label);
        ASSERT_NE (entry, nullptr) << c.id;
        EXPECT_EQ (entry->getText(), c.shown) << c.id;
        EXPECT_EQ (entry->getText(), open.parameter (c.id).getCurrentValueAsText()) << c.id << ": as the host shows it";
        EXPECT_EQ (entry->getHighlightedRegion().getLength(), entry->getText().length()) << "all selected";
        label.hideEditor (true);
    }
}

TEST (EditorControls, LabelsShowTheirNamesUntilTheUserDrags)
{
    struct Case { const char* id; const char* name; };
    const Case cases[] = {
        { "focusStrength", "Strength" }, { "focusRecovery", "Recovery" }, { "preDelay", "PreDelay" },
        { "decay", "Decay" }, { "diffusion", "Diffuse" }, { "colorAir", "Air" }, { "colorWarmth", "Warmth" },
        { "roomSize", "Space Size" }, { "width", "Space Width" }, { "dampingHiFreq", "Freq" },
        { "dampingHiMult", "Mult" }, { "dampingLoFreq", "Freq" }, { "dampingLoMult", "Mult" },
        { "modRate", "Rate" }, { "modDepth", "Depth" }, { "eqHiCut", "HiCut" }, { "eqLoCut", "LoCut" },
        { "inputGain", "IN" }, { "mix", "MIX" }, { "outputGain", "OUT" },
    };

    OpenEditor open;

    for (auto& c : cases)
    {
        auto& label = *open.editor->getLabelForParameter (c.id);
        EXPECT_EQ (label.getText(), c.name) << c.id;
        EXPECT_TRUE (label.isEditableOnSingleClick()) << c.id;
        EXPECT_FALSE (label.doesLossOfFocusDiscardChanges()) << c.id;

        // Automation moves the control but leaves the name: no mouse is down.
        auto& p = open.parameter (c.id);
        p.setValueNotifyingHost (0.37f);
        EXPECT_NEAR (open.editor->getSliderForParameter (c.id)->getValue(), p.convertFrom0to1 (0.37f), 1e-3) << c.id;
        EXPECT_EQ (label.getText(), c.name) << c.id;
    }
}

TEST (EditorControls, SlidersTakeTheParametersRangeAndStyle)
{
    OpenEditor open;

    struct Case { const char* id; juce::Slider::SliderStyle style; double min, max; };
    const Case cases[] = {
        { "decay", juce::Slider::RotaryVerticalDrag, 0.1, 20.0 },
        { "roomSize", juce::Slider::RotaryVerticalDrag, 0.0, 100.0 },
        { "dampingHiMult", juce::Slider::RotaryVerticalDrag, 0.2, 1.0 },
        { "mix", juce::Slider::LinearHorizontal, 0.0, 100.0 },
        { "inputGain", juce::Slider::LinearHorizontal, -24.0, 24.0 },
    };

    for (auto& c : cases)
    {
        auto& s = *open.editor->getSliderForParameter (c.id);
        EXPECT_EQ (s.getSliderStyle(), c.style) << c.id;
        EXPECT_NEAR (s.getMinimum(), c.min, 1e-6) << c.id;
        EXPECT_NEAR (s.getMaximum(), c.max, 1e-6) << c.id;
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox) << c.id;
        EXPECT_EQ (s.getName(), c.id);
    }

    // Double-click returns a knob to its parameter's default.
    EXPECT_NEAR (open.editor->getSliderForParameter ("decay")->getDoubleClickReturnValue(), 2.5, 1e-6);
    EXPECT_NEAR (open.editor->getSliderForParameter ("eqHiCut")->getDoubleClickReturnValue(), 12000.0, 1e-3);
}

TEST (EditorControls, TypedValuesReadAsTheHostReadsThemAndCommitInOneGesture)
{
    struct Case { const char* id; const char* typed; float stored; };
    const Case cases[] = {
        { "decay", "7.3", 7.3f },
        { "decay", "750 ms", 0.75f },
        { "eqHiCut", "20k", 20000.0f },         // thousands shorthand
        { "eqHiCut", "8.5 kHz", 8500.0f },
        { "decay", "1.2.3", 1.2f },             // only the leading number counts
        { "focusRecovery", "slow", 10.0f },     // no number: the minimum
        { "decay", "long", 0.1f },
        { "focusRecovery", "1e3", 1000.0f },    // an exponent
        { "roomSize", "150", 100.0f },          // the parameter stops at 100
        { "dampingHiMult", "0.1", 0.2f },       // and this one starts at 0.2
        { "outputGain", "-30 dB", -24.0f },
        { "outputGain", "-3 dB", -3.0f },
        { "decay", "2.2 s", 2.2f },             // the host's own text, unit and all
        { "eqHiCut", "12k", 12000.0f },
        { "inputGain", "-3.25", -3.25f },
        { "mix", "35 %", 35.0f },               // the shown form commits as typed
    };

    for (auto& c : cases)
    {
        OpenEditor open;
        ParameterWatch watch (open.parameter (c.id));
        auto& label = *open.editor->getLabelForParameter (c.id);
        const auto name = label.getText();

        typeAndPress (label, c.typed, juce::KeyPress::returnKey);
        pumpMessages();

        EXPECT_NEAR (open.value (c.id), c.stored, 1e-4) << c.id << " typed " << c.typed;
        EXPECT_NEAR (open.editor->getSliderForParameter (c.id)->getValue(), c.stored, 1e-4) << c.id;
        EXPECT_EQ (watch.gestureBegins, 1) << c.id;
        EXPECT_EQ (watch.gestureEnds, 1) << c.id;
        EXPECT_EQ (label.getText(), name) << "the name returns once the posted reset runs";
    }
}

TEST (EditorControls, PressingAControlShowsItsValueInABubbleBesideIt)
{
    struct Case { const char* id; int page; float value; const char* shown; };
    const Case cases[] = {
        { "decay", 0, 2.5f, "2.50 s" },
        { "focusRecovery", 0, 150.0f, "150 ms" },
        { "eqHiCut", 1, 12000.0f, "12.0 kHz" },
        { "dampingLoMult", 1, 0.8f, "0.80 x" },
        { "mix", 0, 50.0f, "50 %" },
    };

    OpenEditor open;

    for (auto& c : cases)
    {
        open.setValue ("pageNum", (float) c.page);
        open.setValue (c.id, c.value);
        auto& slider = *open.editor->getSliderForParameter (c.id);

        // On the value's own position, so a level slider does not jump.
        const auto thumb = slider.isHorizontal() ? juce::Point<float> ((float) slider.getPositionOfValue (slider.getValue()),
                                                                       (float) slider.getHeight() / 2.0f)
                                                 : slider.getLocalBounds().getCentre().toFloat();
        slider.mouseDown (mouseAt (slider, thumb));

        auto* bubble = slider.getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr) << c.id;
        EXPECT_TRUE (bubble->isVisible()) << c.id;
        // In the scaled layout, so it scales with the controls.
        EXPECT_EQ (bubble->getParentComponent(), &open.editor->getContent()) << c.id;
        EXPECT_TRUE (open.editor->getContent().getLocalBounds().contains (bubble->getBounds())) << c.id;

        // The bubble draws the slider's value text, which is the host's text.
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.shown) << c.id;
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), open.parameter (c.id).getCurrentValueAsText()) << c.id;

        // Drawn like the knobs, a purple body with white text, and beside the
        // control: what it paints stays off the control.
        const auto image = bubble->createComponentSnapshot (bubble->getLocalBounds());
        EXPECT_GT (countPixels (image, [] (juce::Colour p) { return p.getRed() < 90 && p.getGreen() < 20 && p.getBlue() > 110; }), 100) << c.id;
        EXPECT_GT (countPixels (image, [] (juce::Colour p) { return p.getRed() > 230 && p.getGreen() > 230 && p.getBlue() > 230; }), 10) << c.id;
        const auto painted = paintedArea (image) + bubble->getPosition();
        EXPECT_FALSE (painted.intersects (slider.getBounds())) << c.id << ": " << painted.toString() << " over " << slider.getBounds().toString();

        slider.mouseUp (mouseAt (slider, thumb));
        EXPECT_EQ (slider.getCurrentPopupDisplay(), nullptr) << c.id << ": gone on release";
        EXPECT_NEAR (open.value (c.id), c.value, 1e-4f * std::abs (c.value)) << c.id << ": a press without a drag changes nothing";
    }
}

TEST (EditorControls, TypedTextShowsUntilThePostedResetRuns)
{
    OpenEditor open;
    auto& label = *open.editor->getLabelForParameter ("decay");
    auto* entry = openEntry (label);
    ASSERT_NE (entry, nullptr);
    entry->setText ("7.3", false);
    entry->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // Delivery order: the Return (which commits and posts the reset), this
    // look at the label, then the reset.
    juce::String shownAfterCommit;
    juce::MessageManager::callAsync ([&] { shownAfterCommit = label.getText(); });
    pumpMessages();

    EXPECT_EQ (shownAfterCommit, "7.3");
    EXPECT_NEAR (open.value ("decay"), 7.3f, 1e-4);
    EXPECT_EQ (label.getText(), "Decay");
}

TEST (EditorControls, EscapeLeavesParameterAndControlAlone)
{
    // Rows whose minimum a wrong commit would jump to.
    const char* const ids[] = { "decay", "focusRecovery", "eqHiCut", "roomSize", "inputGain" };

    for (auto* id : ids)
    {
        OpenEditor open;
        const auto before = open.value (id);
        ParameterWatch watch (open.parameter (id));
        auto& label = *open.editor->getLabelForParameter (id);
        const auto name = label.getText();

        typeAndPress (label, "9", juce::KeyPress::escapeKey);
        pumpMessages();

        EXPECT_EQ (open.value (id), before) << id;
        EXPECT_NEAR (open.editor->getSliderForParameter (id)->getValue(), before, 1e-6) << id;
        EXPECT_EQ (watch.gestureBegins, 0) << id;
        EXPECT_EQ (watch.valueChanges, 0) << id;
        EXPECT_EQ (label.getText(), name) << id;
        EXPECT_FALSE (label.isBeingEdited()) << id;
    }
}

TEST (EditorControls, ClosingTheEditorWithALabelResetPendingIsSafe)
{
    OpenEditor open;
    auto& label = *open.editor->getLabelForParameter ("decay");
    auto* entry = openEntry (label);
    ASSERT_NE (entry, nullptr);
    entry->setText ("4", false);
    entry->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // Delivery order: the Return commits and posts the label reset; the
    // editor closes before that reset is delivered.
    juce::MessageManager::callAsync ([&] { open.editor.reset(); });
    pumpMessages();

    EXPECT_EQ (open.editor, nullptr);
    EXPECT_NEAR (open.value ("decay"), 4.0f, 1e-4);
}

TEST (EditorControls, AlgorithmBoxListsTheHallsAndFollowsVerbAlgo)
{
    OpenEditor open;
    auto& box = open.editor->getAlgorithmBox();

    ASSERT_EQ (box.getNumItems(), 24);
    EXPECT_EQ (box.getItemText (0), "Concert Hall S");
    EXPECT_EQ (box.getItemText (23), "Palace L");
    EXPECT_EQ (box.getText(), "Concert Hall L");
    EXPECT_EQ (box.getJustificationType().getFlags(), juce::Justification::centred);

    ParameterWatch watch (open.parameter ("verbAlgo"));
    box.setSelectedItemIndex (13);   // as a user's choice, with notification
    pumpMessages();
    EXPECT_EQ (open.value ("verbAlgo"), 13.0f);
    EXPECT_EQ (watch.gestureBegins, 1);

    open.setValue ("verbAlgo", 21.0f);
    pumpMessages();
    EXPECT_EQ (box.getText(), "Palace S");
}
