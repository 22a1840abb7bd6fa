#pragma once

#include "ParameterSet.h"

#include <functional>

// Undo and redo of what the user does in the editor: every gesture on a
// control (a drag, a wheel notch, a typed value, a double-click to the
// default) is one step, and so is each whole-set edit (a preset load, a hall
// choice, an A/B switch). Changes a host makes (automation, a restored state)
// are not the user's edits in this window and are not recorded; a restored
// state forgets the history. Everything runs on the message thread.
class EditHistory : private juce::AudioProcessorParameter::Listener
{
public:
    explicit EditHistory (ParameterSet&);
    ~EditHistory() override;

    // Puts back what a session held besides the parameters at one moment.
    using Restorer = std::function<void()>;

    // Runs `edit`, which sets parameters, and keeps what it changed as one
    // step. `captureRest`, if given, is called before and after the edit; each
    // call returns what puts back the rest of the session (the preset shown,
    // the A/B slots) as it was then, for undo and redo.
    void perform (const std::function<void()>& edit, const std::function<Restorer()>& captureRest = {});

    bool canUndo();
    bool canRedo();
    bool undo();
    bool redo();

    // Forgets every step. The host restores states on a thread of its
    // choosing; the history is cleared on the message thread before its next
    // use.
    void forget() noexcept { forgotten = true; }

private:
    class Step;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void record (const mgl::ParameterValues& before, const mgl::ParameterValues& after, const mgl::ParameterMask& changed,
                 Restorer restoreBefore, Restorer restoreAfter);
    void replay (const mgl::ParameterValues& values, const mgl::ParameterMask& which);
    // The undo manager, cleared first if a restored state made it stale.
    juce::UndoManager& steps();

    ParameterSet& parameters;
    juce::UndoManager undoManager;

    // The values when each control's gesture began.
    mgl::ParameterValues gestureStart {};
    mgl::ParameterMask inGesture;

    // While a step is performed or replayed, its own gestures are not steps.
    bool busy = false;
    std::atomic<bool> forgotten { false };

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
