// Setting a control precisely with the mouse: back to the default by a
// double-click or an Alt/Ctrl-click, ten times finer with Shift while dragging
// or turning the wheel; every change one host gesture.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// Where a press leaves the value alone: a knob's centre, a level slider's thumb.
juce::Point<float> restingPoint (juce::Slider& slider)
{
    if (slider.isRotary())
        return slider.getLocalBounds().getCentre().toFloat();

    return { (float) slider.getPositionOfValue (slider.getValue()), (float) slider.getHeight() / 2.0f };
}

// The direction in which a drag raises the value: up for a knob, right for a
// level slider.
juce::Point<float> raising (juce::Slider& slider, float pixels)
{
    return slider.isRotary() ? juce::Point<float> (0.0f, -pixels) : juce::Point<float> (pixels, 0.0f);
}

double proportionOf (juce::Slider& slider) { return slider.valueToProportionOfLength (slider.getValue()); }

// A drag in a few moves, each with its own modifiers.
struct Move
{
    float pixels;
    juce::ModifierKeys mods;
};

void drag (juce::Slider& slider, std::initializer_list<Move> moves)
{
    auto at = restingPoint (slider);
    const auto first = moves.begin()->mods;
    slider.mouseDown (mouseAt (slider, at, first));

    for (auto& m : moves)
        for (int i = 0; i < 4; ++i)
        {
            at += raising (slider, m.pixels / 4.0f);
            slider.mouseDrag (mouseAt (slider, at, m.mods));
        }

    slider.mouseUp (mouseAt (slider, at, juce::ModifierKeys()));
}

const char* const controls[] = { "decay", "eqHiCut", "mix", "inputGain" };
} // namespace

TEST (EditorPrecision, DoubleClickAndAltOrCtrlClickResetToTheDefaultInOneGesture)
{
    enum class Way { doubleClick, altClick, ctrlClick };
    const Way ways[] = { Way::doubleClick, Way::altClick, Way::ctrlClick };

    for (const auto* id : controls)
        for (const auto way : ways)
        {
            SCOPED_TRACE (juce::String (id) + " way " + juce::String ((int) way));
            OpenEditor open;
            auto& p = open.parameter (id);
            p.setValueNotifyingHost (0.9f);
            auto& slider = *open.editor->getSliderForParameter (id);
            const auto at = restingPoint (slider);
            ParameterWatch watch (p);

            if (way == Way::doubleClick)
            {
                // The framework delivers it after the second click's release.
                slider.mouseDoubleClick (mouseAt (slider, at, juce::ModifierKeys(), 2));
            }
            else
            {
                const auto mods = left.withFlags (way == Way::altClick ? juce::ModifierKeys::altModifier
                                                                       : juce::ModifierKeys::ctrlModifier);
                slider.mouseDown (mouseAt (slider, at, mods));
                // Moving on before letting go does not drag the reset value away.
                slider.mouseDrag (mouseAt (slider, at + raising (slider, 30.0f), mods));
                slider.mouseUp (mouseAt (slider, at + raising (slider, 30.0f), juce::ModifierKeys()));
            }

            EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());
            EXPECT_EQ (watch.gestureBegins, 1);
            EXPECT_EQ (watch.gestureEnds, 1);
            EXPECT_EQ (watch.valueChanges, 1);
        }
}

TEST (EditorPrecision, ShiftDragMovesATenthAsFar)
{
    for (const auto* id : controls)
    {
        SCOPED_TRACE (id);

        auto travel = [id] (std::initializer_list<Move> moves)
        {
            OpenEditor open;
            open.parameter (id).setValueNotifyingHost (0.3f);
            auto& slider = *open.editor->getSliderForParameter (id);
            ParameterWatch watch (open.parameter (id));
            const auto before = proportionOf (slider);
            drag (slider, moves);
            EXPECT_EQ (watch.gestureBegins, 1) << "one gesture per drag";
            EXPECT_EQ (watch.gestureEnds, 1);
            EXPECT_NEAR (open.parameter (id).getValue(), proportionOf (slider), 1e-6) << "the host heard it";
            return proportionOf (slider) - before;
        };

        const auto normal = travel ({ { 40.0f, left } });
        const auto fine = travel ({ { 40.0f, shiftLeft } });
        EXPECT_GT (normal, 0.1);
        EXPECT_NEAR (fine, normal / 10.0, 1e-6);

        // Shift pressed or let go halfway: each part at its own rate, no jump.
        EXPECT_NEAR (travel ({ { 20.0f, left }, { 20.0f, shiftLeft } }), (normal + fine) / 2.0, 1e-6);
        EXPECT_NEAR (travel ({ { 20.0f, shiftLeft }, { 20.0f, left } }), (normal + fine) / 2.0, 1e-6);
    }
}

TEST (EditorPrecision, AKnobTakesTwoHundredAndFiftyPixelsForItsTravelAndALevelSliderItsTrack)
{
    OpenEditor open;
    auto& decay = *open.editor->getSliderForParameter ("decay");
    open.parameter ("decay").setValueNotifyingHost (0.0f);
    drag (decay, { { 125.0f, left } });
    EXPECT_NEAR (proportionOf (decay), 0.5, 1e-6);

    // A level slider's thumb stays under the mouse, also past the track's end
    // and back.
    auto& mix = *open.editor->getSliderForParameter ("mix");
    open.parameter ("mix").setValueNotifyingHost (0.0f);
    const auto track = mix.getPositionOfValue (mix.getMaximum()) - mix.getPositionOfValue (mix.getMinimum());
    drag (mix, { { (float) track * 0.25f, left } });
    EXPECT_NEAR (proportionOf (mix), 0.25, 1e-6);
    drag (mix, { { (float) track, left }, { -(float) track * 0.5f, left } });
    EXPECT_NEAR (proportionOf (mix), 0.75, 1e-6);
}

TEST (EditorPrecision, AFineDragOnALevelSliderStartsWhereTheValueIs)
{
    OpenEditor open;
    auto& mix = *open.editor->getSliderForParameter ("mix");
    open.setValue ("mix", 50.0f);

    // A plain click jumps the thumb to the mouse; with Shift it stays put.
    const juce::Point<float> farLeft ((float) mix.getPositionOfValue (10.0), (float) mix.getHeight() / 2.0f);
    mix.mouseDown (mouseAt (mix, farLeft, shiftLeft));
    mix.mouseUp (mouseAt (mix, farLeft, juce::ModifierKeys()));
    EXPECT_NEAR (mix.getValue(), 50.0, 1e-6);

    mix.mouseDown (mouseAt (mix, farLeft, left));
    mix.mouseUp (mouseAt (mix, farLeft, juce::ModifierKeys()));
    EXPECT_NEAR (mix.getValue(), 10.0, 0.5);
}

TEST (EditorPrecision, ShiftWheelTurnsATenthAsFar)
{
    const juce::MouseWheelDetails notch { 0.0f, 0.25f, false, false, false };

    for (const auto* id : controls)
    {
        SCOPED_TRACE (id);

        auto turn = [&] (juce::ModifierKeys mods)
        {
            OpenEditor open;
            open.parameter (id).setValueNotifyingHost (0.4f);
            auto& slider = *open.editor->getSliderForParameter (id);
            ParameterWatch watch (open.parameter (id));
            const auto before = proportionOf (slider);
            slider.mouseWheelMove (mouseAt (slider, restingPoint (slider), mods), notch);
            EXPECT_EQ (watch.gestureBegins, 1) << "one gesture per notch";
            EXPECT_EQ (watch.gestureEnds, 1);
            return proportionOf (slider) - before;
        };

        const auto normal = turn ({});
        const auto fine = turn (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
        EXPECT_GT (normal, 0.01);
        EXPECT_NEAR (fine, normal / 10.0, 1e-6);
    }
}
