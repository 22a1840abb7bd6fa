/*
 * Tracks which preset the current sound came from and the values it had then, and two A/B slots.
 * Together these are a Snapshot guarded by one lock. Loading a preset or switching or copying
 * slots runs through EditHistory, which gets a restorer of the whole snapshot for undo. Saving,
 * renaming and deleting go to the preset library first and only then adjust the held source. For
 * the host's state, writeState adds the preset attributes. takeStateFrom must run before the
 * parameters are restored, to strip those attributes. stateRestored must run after, to rebuild the
 * session from them and the restored values.
 */
#include "PresetSession.h"

namespace
{
using Kind = PresetSession::Source::Kind;

// The state's root attributes that carry the preset.
const juce::Identifier nameAttribute ("presetName");
const juce::Identifier categoryAttribute ("presetCategory");
const juce::Identifier sourceAttribute ("presetSource");
const juce::Identifier modifiedAttribute ("presetModified");

// Lets writeState and takeStateFrom remove or move all four attributes in one loop.
const juce::Identifier* const stateAttributes[] = { &nameAttribute, &categoryAttribute, &sourceAttribute, &modifiedAttribute };

const char* sourceText (Kind kind)
{
    switch (kind)
    {
        case Kind::factory: return "factory";
        case Kind::user: return "user";
        case Kind::none: break;
    }
    // Kind::none, and any value outside the switch, falls through to "none".
    return "none";
}

using mgl::presets::toJuceString;

bool isValidUserPath (const juce::String& category, const juce::String& name)
{
    return mgl::presets::whyNotAName (name).isEmpty()
           && (category.isEmpty() || mgl::presets::whyNotAName (category).isEmpty());
}
} // namespace

PresetSession::PresetSession (ParameterSet& set, EditHistory& editHistory, juce::File folder)
    : parameters (set), history (editHistory), userFolder (std::move (folder))
{
    // A new session shows the factory default, unmodified, with both slots empty and slot 0
    // active.
    session.held = defaultHeld();
}

PresetSession::Held PresetSession::defaultHeld() const
{
    const auto& preset = mgl::presets::defaultPreset();
    return { { Kind::factory, {}, toJuceString (preset.name) }, parameters.asHeld (preset.values) };
}

PresetSession::Source PresetSession::getSource() const
{
    const juce::ScopedLock sl (lock);
    return session.held.source;
}

bool PresetSession::isModified() const
{
    std::optional<mgl::ParameterValues> presetValues;
    {
        const juce::ScopedLock sl (lock);
        presetValues = session.held.presetValues;
    }
    // The values are copied under the lock and compared outside it. Unknown preset values
    // (nullopt) always count as modified.
    return ! presetValues || ! mgl::sameSound (parameters.current(), *presetValues);
}

//==============================================================================
void PresetSession::load (const mgl::presets::FactoryPreset& preset)
{
    loadAsOneStep (preset.values, { Kind::factory, {}, toJuceString (preset.name) });
}

juce::Result PresetSession::load (const mgl::presets::UserPreset& preset)
{
    mgl::presets::Preset read;
    if (auto result = mgl::presets::readFile (preset.file, read); result.failed())
        return result;

    // A file that fails to read leaves the session and the parameters untouched and returns
    // readFile's message.
    loadAsOneStep (read.values, { Kind::user, preset.category, preset.name });
    return juce::Result::ok();
}

void PresetSession::loadAsOneStep (const mgl::ParameterValues& values, const Source& source)
{
    // Applying the values and recording the source are one undoable step. The second function
    // hands the history a restorer of the session as it stands when that function runs.
    history.perform ([&]
                     {
                         parameters.apply (values, mgl::soundParameters());
                         // Holds the values as the parameters have them after applying, so a fresh
                         // load compares as unmodified.
                         setHeld ({ source, parameters.current() });
                     },
                     [this] { return restorerOf (snapshot()); });
}

juce::Result PresetSession::saveAs (const juce::String& category, const juce::String& name, bool replaceExisting)
{
    const auto values = parameters.current();
    mgl::presets::UserPreset saved;
    if (auto result = mgl::presets::savePreset (userFolder, category, name, values, replaceExisting, saved); result.failed())
        return result;

    // Saving is not an undoable step. It only makes the saved file the source, with the values
    // that were written, so the sound reads as unmodified.
    setHeld ({ { Kind::user, saved.category, saved.name }, values });
    return juce::Result::ok();
}

std::optional<mgl::presets::UserPreset> PresetSession::currentUserPreset() const
{
    const auto source = getSource();
    if (source.kind != Kind::user)
        return std::nullopt;

    // The file is derived again from the source's category and name, not stored.
    return mgl::presets::UserPreset { source.category, source.name,
                                      mgl::presets::presetFileFor (userFolder, source.category, source.name) };
}

juce::Result PresetSession::rename (const mgl::presets::UserPreset& preset, const juce::String& newName)
{
    mgl::presets::UserPreset renamed;
    if (auto result = mgl::presets::renamePreset (preset, newName, renamed); result.failed())
        return result;

    const juce::ScopedLock sl (lock);
    // The session follows the rename only when it shows that very preset. Its values and category
    // stay as they were.
    if (session.held.source == Source { Kind::user, preset.category, preset.name })
        session.held.source.name = renamed.name;

    return juce::Result::ok();
}

juce::Result PresetSession::remove (const mgl::presets::UserPreset& preset)
{
    if (auto result = mgl::presets::deletePreset (preset); result.failed())
        return result;

    // The settings stay, with their name, but there is no file to save over.
    const juce::ScopedLock sl (lock);
    if (session.held.source == Source { Kind::user, preset.category, preset.name })
        session.held.source = { Kind::none, {}, preset.name };

    return juce::Result::ok();
}

//==============================================================================
int PresetSession::getActiveSlot() const
{
    const juce::ScopedLock sl (lock);
    return session.activeSlot;
}

void PresetSession::selectSlot (int slot)
{
    // Only slots 0 and 1 are accepted. Selecting the active slot does nothing and adds no history
    // step.
    if (! juce::isPositiveAndBelow (slot, 2) || slot == getActiveSlot())
        return;

    history.perform ([this, slot]
                     {
                         Slot target;
                         {
                             const juce::ScopedLock sl (lock);
                             const Slot shown { parameters.current(), session.held };
                             // The shown sound goes into the slot being left. The first switch to
                             // an empty slot copies it there, so the sound stays the same. For
                             // example, with slot 0 active and both slots empty, selecting 1 fills
                             // both slots with the current sound.
                             session.slots[(size_t) session.activeSlot] = shown;
                             if (! session.slots[(size_t) slot])
                                 session.slots[(size_t) slot] = shown;
                             target = *session.slots[(size_t) slot];
                         }

                         // The values are applied with the session lock released. The lock is
                         // taken again to record the slot's source and the new active slot.
                         parameters.apply (target.values, mgl::soundParameters());

                         const juce::ScopedLock sl (lock);
                         session.held = target.held;
                         session.activeSlot = slot;
                     },
                     [this] { return restorerOf (snapshot()); });
}

void PresetSession::copyActiveSlotToOther()
{
    history.perform ([this]
                     {
                         const juce::ScopedLock sl (lock);
                         // 1 - activeSlot is the other slot: 0 gives 1, 1 gives 0. The copy keeps
                         // the source along with the values.
                         session.slots[(size_t) (1 - session.activeSlot)] = Slot { parameters.current(), session.held };
                     },
                     [this] { return restorerOf (snapshot()); });
}

//==============================================================================
void PresetSession::writeState (juce::ValueTree& state) const
{
    // Old attributes are cleared first, so a state showing the default carries none of them.
    for (auto* attribute : stateAttributes)
        state.removeProperty (*attribute, nullptr);

    const auto source = getSource();
    // The default source writes nothing, even when modified. On restore a nameless state becomes
    // the default again, and its modified flag comes from comparing values.
    if (source == defaultHeld().source)
        return;

    state.setProperty (nameAttribute, source.name, nullptr);
    if (source.category.isNotEmpty())
        state.setProperty (categoryAttribute, source.category, nullptr);
    state.setProperty (sourceAttribute, sourceText (source.kind), nullptr);
    state.setProperty (modifiedAttribute, isModified() ? 1 : 0, nullptr);
}

void PresetSession::takeStateFrom (juce::ValueTree& state)
{
    juce::ValueTree attributes ("PRESET");
    for (auto* attribute : stateAttributes)
    {
        if (state.hasProperty (*attribute))
            attributes.setProperty (*attribute, state[*attribute], nullptr);
        // Each attribute is removed from the state whether or not it was present. A state without
        // them leaves an empty tree, which stateRestored turns into the default.
        state.removeProperty (*attribute, nullptr);
    }

    const juce::ScopedLock sl (lock);
    restoredAttributes = attributes;
}

void PresetSession::stateRestored()
{
    juce::ValueTree attributes;
    {
        const juce::ScopedLock sl (lock);
        // The swap empties restoredAttributes, so a second call without a new takeStateFrom
        // restores the default.
        std::swap (attributes, restoredAttributes);
    }

    const auto held = heldAfterRestore (attributes, parameters.current());

    const juce::ScopedLock sl (lock);
    // A restore clears both slots and makes slot 0 active.
    session = { held, {}, 0 };
}

PresetSession::Held PresetSession::heldAfterRestore (const juce::ValueTree& attributes, const mgl::ParameterValues& restored) const
{
    // A state without a preset (one from before presets, or one that held
    // "Default") is "Default", modified wherever its values differ.
    const auto name = mgl::presets::cleanName (attributes[nameAttribute].toString());
    if (name.isEmpty())
        return defaultHeld();

    const auto category = mgl::presets::cleanName (attributes[categoryAttribute].toString());
    const auto kind = attributes[sourceAttribute].toString();
    const auto* factory = mgl::presets::findFactoryPreset (name.toStdString());

    Source source { Kind::none, {}, name };
    // A factory source needs the name to be found in the factory table, and takes the table's own
    // spelling. A user source needs a name and category that pass whyNotAName. Anything else keeps
    // only the name, as Kind::none.
    if (kind == sourceText (Kind::factory) && factory != nullptr)
        source = { Kind::factory, {}, toJuceString (factory->name) };
    else if (kind == sourceText (Kind::user) && isValidUserPath (category, name))
        source = { Kind::user, category, name };

    // Unmodified, the restored values are the preset's. Modified, only a
    // factory preset's values are still known.
    if (! (bool) attributes[modifiedAttribute])
        return { source, restored };

    if (source.kind == Kind::factory)
        return { source, parameters.asHeld (factory->values) };

    // For example, presetSource "user" with presetModified 1 gives unknown values, so the sound
    // shows as modified until it is saved or loaded again.
    return { source, std::nullopt };
}

//==============================================================================
void PresetSession::setHeld (const Held& held)
{
    const juce::ScopedLock sl (lock);
    session.held = held;
}

PresetSession::Snapshot PresetSession::snapshot() const
{
    const juce::ScopedLock sl (lock);
    return session;
}

EditHistory::Restorer PresetSession::restorerOf (Snapshot saved)
{
    // The restorer copies the whole session back, slots and active slot included. It does not
    // touch the parameters.
    return [this, saved = std::move (saved)]
    {
        const juce::ScopedLock sl (lock);
        session = saved;
    };
}
