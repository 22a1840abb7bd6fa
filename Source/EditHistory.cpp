/*
 * Keeps the user's edits as undoable steps in a juce::UndoManager. perform takes parameter
 * snapshots, plus optional session restorers, before and after a whole-set edit; gesture callbacks
 * from the parameters it listens to record one parameter, from its gesture start to its gesture
 * end. A step replays only its masked parameters, through replay, which sets busy so that gestures
 * fired during a replay or an edit are not recorded again. Every entry point goes through steps(),
 * which first clears the history and any open gestures if forget() was called.
 */
#include "EditHistory.h"

// One step: the values it changed, before and after, and the rest of the
// session on either side. It is recorded after the edit happened, so its
// first perform does nothing.
class EditHistory::Step : public juce::UndoableAction
{
public:
    Step (EditHistory& owner, const mgl::ParameterValues& beforeValues, const mgl::ParameterValues& afterValues,
          const mgl::ParameterMask& changedParameters, Restorer restoreBeforeToUse, Restorer restoreAfterToUse)
        : history (owner), before (beforeValues), after (afterValues), changed (changedParameters),
          restoreBefore (std::move (restoreBeforeToUse)), restoreAfter (std::move (restoreAfterToUse))
    {
    }

    bool perform() override
    {
        // UndoManager::perform calls this once when record adds the step, and the edit has already
        // happened then, so that first call does nothing; later calls are redos and replay
        // `after`.
        if (std::exchange (alreadyDone, false))
            return true;

        history.replay (after, changed);
        if (restoreAfter)
            restoreAfter();
        return true;
    }

    bool undo() override
    {
        history.replay (before, changed);
        if (restoreBefore)
            restoreBefore();
        return true;
    }

private:
    EditHistory& history;
    const mgl::ParameterValues before, after;
    const mgl::ParameterMask changed;
    const Restorer restoreBefore, restoreAfter;
    bool alreadyDone = true;
};

EditHistory::EditHistory (ParameterSet& set) : parameters (set)
{
    for (std::size_t i = 0; i < mgl::parameterTable.size(); ++i)
        parameters[i].addListener (this);
}

EditHistory::~EditHistory()
{
    for (std::size_t i = 0; i < mgl::parameterTable.size(); ++i)
        parameters[i].removeListener (this);
}

void EditHistory::perform (const std::function<void()>& edit, const std::function<Restorer()>& captureRest)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    // Calling this before the snapshots lets a pending forget clear the old history before this
    // step is added, not after it.
    steps();

    auto restoreBefore = captureRest ? captureRest() : Restorer();
    const auto before = parameters.current();
    {
        const juce::ScopedValueSetter<bool> performing (busy, true);
        edit();
    }
    const auto after = parameters.current();
    auto restoreAfter = captureRest ? captureRest() : Restorer();

    mgl::ParameterMask changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed[i] = mgl::isSoundParameter (i) && before[i] != after[i];

    // With captureRest given, a step is kept even if no parameter changed, because the preset
    // shown or the A/B slots may have.
    if (changed.any() || captureRest)
        record (before, after, changed, std::move (restoreBefore), std::move (restoreAfter));
}

void EditHistory::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Gestures come from this plug-in's own editor, on the message thread;
    // whole-set edits record themselves.
    const auto index = (std::size_t) parameterIndex;
    if (! juce::MessageManager::existsAndIsCurrentThread() || busy || index >= mgl::parameterTable.size()
        || ! mgl::isSoundParameter (index))
        return;

    steps();
    const auto now = parameters.current();

    if (gestureIsStarting)
    {
        gestureStart[index] = now[index];
        inGesture[index] = true;
        return;
    }

    // A gesture end with no matching start, for example one begun before a forget cleared
    // inGesture, records nothing.
    if (! inGesture[index])
        return;

    inGesture[index] = false;
    // A drag that comes back to its starting value records no step.
    if (now[index] == gestureStart[index])
        return;

    auto before = now;
    before[index] = gestureStart[index];
    record (before, now, mgl::ParameterMask().set (index), {}, {});
}

void EditHistory::record (const mgl::ParameterValues& before, const mgl::ParameterValues& after, const mgl::ParameterMask& changed,
                          Restorer restoreBefore, Restorer restoreAfter)
{
    // Each record becomes its own transaction, so one undo reverts exactly one step.
    steps().beginNewTransaction();
    steps().perform (new Step (*this, before, after, changed, std::move (restoreBefore), std::move (restoreAfter)));
}

void EditHistory::replay (const mgl::ParameterValues& values, const mgl::ParameterMask& which)
{
    const juce::ScopedValueSetter<bool> replaying (busy, true);
    parameters.apply (values, which);
}

bool EditHistory::canUndo() { return steps().canUndo(); }
bool EditHistory::canRedo() { return steps().canRedo(); }
bool EditHistory::undo() { return steps().undo(); }
bool EditHistory::redo() { return steps().redo(); }

juce::UndoManager& EditHistory::steps()
{
    // exchange makes sure one forget, even from another thread, clears the history only once.
    if (forgotten.exchange (false))
    {
        undoManager.clearUndoHistory();
        inGesture.reset();
    }

    return undoManager;
}
