#pragma once

#include "EditHistory.h"
#include "FactoryPresets.h"
#include "PresetLibrary.h"

#include <optional>

// The presets as the user works with them: which preset is loaded and
// whether the settings still are that preset's, loading, saving, renaming
// and deleting, and the A/B slots for comparing two settings. Loads and A/B
// switches are host-visible edits and single undo steps.
//
// The editor calls everything on the message thread. The host may save or
// restore the state on another thread, so the few fields both touch are
// guarded; nothing here is ever reached from the audio thread.
class PresetSession
{
public:
    struct Source
    {
        enum class Kind { none, factory, user };

        Kind kind = Kind::factory;
        juce::String category; // a user preset's sub-folder
        juce::String name;

        bool operator== (const Source& other) const
        {
            return kind == other.kind && category == other.category && name == other.name;
        }
    };

    PresetSession (ParameterSet&, EditHistory&, juce::File userFolder = mgl::presets::userPresetFolder());

    // The preset last loaded or saved. A fresh instance holds the factory
    // preset "Default", the product's defaults.
    Source getSource() const;

    // Whether any sound parameter differs from the preset's values (or those
    // are not known, as for a state saved after an edit).
    bool isModified() const;

    const juce::File& getUserFolder() const noexcept { return userFolder; }

    void load (const mgl::presets::FactoryPreset&);

    // Reads the file first: a file that is not a preset changes nothing.
    juce::Result load (const mgl::presets::UserPreset&);

    // Saves the current settings as a user preset; an existing one is
    // replaced only when `replaceExisting` says so (the editor asks first).
    juce::Result saveAs (const juce::String& category, const juce::String& name, bool replaceExisting);

    // The user preset the session holds, if it is one that can be saved over.
    std::optional<mgl::presets::UserPreset> currentUserPreset() const;

    juce::Result rename (const mgl::presets::UserPreset&, const juce::String& newName);
    juce::Result remove (const mgl::presets::UserPreset&);

    // A/B: two complete settings, each with its preset. The slot not shown
    // starts as a copy of the one shown.
    int getActiveSlot() const;
    void selectSlot (int slot);
    void copyActiveSlotToOther();

    // The saved state carries the preset's name as attributes of its root,
    // where a reader that does not know them keeps them and ignores them.
    // Nothing is added while the session holds "Default".
    void writeState (juce::ValueTree& state) const;

    // Takes the preset's attributes out of a state about to be restored,
    // then settles the session once its values are in place. The A/B slots
    // start again from the restored settings.
    void takeStateFrom (juce::ValueTree& state);
    void stateRestored();

private:
    struct Held
    {
        Source source;
        std::optional<mgl::ParameterValues> presetValues; // as the parameters hold them
    };

    struct Slot
    {
        mgl::ParameterValues values {};
        Held held;
    };

    struct Snapshot
    {
        Held held;
        std::array<std::optional<Slot>, 2> slots;
        int activeSlot = 0;
    };

    Held defaultHeld() const;
    Held heldAfterRestore (const juce::ValueTree& attributes, const mgl::ParameterValues& restored) const;
    void loadAsOneStep (const mgl::ParameterValues& values, const Source& source);
    void setHeld (const Held&);
    Snapshot snapshot() const;
    EditHistory::Restorer restorerOf (Snapshot) ;

    ParameterSet& parameters;
    EditHistory& history;
    const juce::File userFolder;

    mutable juce::CriticalSection lock;
    Snapshot session;
    juce::ValueTree restoredAttributes;

    JUCE_DECLARE_NON_COPYABLE (PresetSession)
};
