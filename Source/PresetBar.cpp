/*
 * Runs the preset strip's buttons, menu and dialogs, and keeps what they show matched to the
 * preset session and the edit history. The constructor builds nine BarButtons, each wired to an
 * action, and resized() scales their design slots to the bar's width. Each action changes the
 * session or the history and then calls refresh(), which a 10 Hz timer also calls. Stepping and
 * the menu each rebuild the browsing order and find the current preset in it by matching the
 * session's source. Questions and errors go through ask(), which shows one PromptOverlay over
 * dialogParent at a time and runs the answer's continuation later from the message loop, after
 * removing that overlay.
 */
#include "PresetBar.h"

#include <algorithm>
#include <map>

namespace
{
using Kind = PresetSession::Source::Kind;
using mgl::presets::UserPreset;

using mgl::presets::toJuceString;

// Menu item IDs: presets from 1 in browsing order, commands above them.
enum Command
{
    // Preset items take IDs 1 to N, so the commands stay clear of them while fewer than 100000
    // presets are listed.
    saveCommand = 100000,
    saveAsCommand,
    renameCommand,
    deleteCommand,
    showFolderCommand
};

// Bar layout, in the bar's design coordinates: x and width of each part.
struct Slot
{
    // Units are those of PresetBar::designWidth (464). resized() scales both numbers by the bar's
    // actual width.
    int x, width;
};
// The slots run left to right with small gaps between them, and the last ends exactly at the
// design width: redo starts at 437 and is 27 wide, so it ends at 464.
constexpr Slot previousSlot { 0, 22 }, nextSlot { 24, 22 }, nameSlot { 50, 196 }, saveSlot { 250, 46 },
    slotASlot { 302, 24 }, slotBSlot { 328, 24 }, copySlot { 356, 44 }, undoSlot { 406, 27 }, redoSlot { 437, 27 };

// The triangle fills a unit square, 1 high and 0.87 wide, which makes it close to equilateral. The
// left-pointing one is the right-pointing one mirrored inside the same box.
juce::Path triangle (bool pointingRight)
{
    juce::Path p;
    if (pointingRight)
        p.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 0.87f, 0.5f);
    else
        p.addTriangle (0.87f, 0.0f, 0.87f, 1.0f, 0.0f, 0.5f);
    return p;
}

// A curved arrow turning back to the left (undo) or on to the right (redo).
juce::Path turningArrow (bool forward)
{
    juce::Path p;
    p.startNewSubPath (0.25f, 0.45f);
    p.cubicTo (0.45f, 0.1f, 1.0f, 0.2f, 0.95f, 0.65f);
    p.cubicTo (0.92f, 0.85f, 0.8f, 0.95f, 0.6f, 1.0f);
    auto stroke = juce::Path();
    // The curve is turned into a filled outline because BarButton draws icons with fillPath. The
    // stroke is 0.12 of the unit square wide.
    juce::PathStrokeType (0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, p);
    // The arrowhead sits at the curve's start near (0.25, 0.45), so the left end is the arrow's
    // tip.
    stroke.addTriangle (0.0f, 0.55f, 0.42f, 0.2f, 0.45f, 0.72f);

    if (forward)
        stroke.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (1.0f, 0.0f));
    return stroke;
}

juce::Path arrowRight()
{
    juce::Path p;
    // The shaft reaches 0.7 and the head starts at 0.6, so the two shapes overlap and read as one
    // arrow.
    p.addRectangle (0.0f, 0.42f, 0.7f, 0.16f);
    p.addTriangle (0.6f, 0.15f, 0.6f, 0.85f, 1.0f, 0.5f);
    return p;
}
} // namespace

//==============================================================================
// A button of the bar: translucent, white text or a white icon; a toggled
// button (the slot shown) is filled with the knobs' purple.
class PresetBar::BarButton : public juce::Button
{
public:
    BarButton (const juce::String& name, const juce::String& tooltip) : juce::Button (name)
    {
        setTooltip (tooltip);
        // Tab reaches the bar's buttons like the editor's other controls.
        setWantsKeyboardFocus (true);
    }

    // Space presses a focused button, as Enter does.
    bool keyPressed (const juce::KeyPress& key) override
    {
        // KeyPress equality also compares modifiers, so only a bare Space is taken here.
        // Shift+Space and the like go on to the default handling.
        if (isEnabled() && key == juce::KeyPress (juce::KeyPress::spaceKey))
        {
            triggerClick();
            return true;
        }

        return juce::Button::keyPressed (key);
    }

    juce::String text;   // drawn centred
    juce::Path icon;     // in a unit square, drawn centred instead of the text
    juce::String textAfterIcon, textBeforeIcon; // "A -> B": text either side of a small icon
    juce::Justification justification = juce::Justification::centred;
    bool showsMenuArrow = false;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        // This cast relies on the button sitting inside a PresetBar. The bar sets its
        // PresetBarLookAndFeel on itself, and child buttons inherit it.
        auto& laf = static_cast<PresetBarLookAndFeel&> (getLookAndFeel());
        laf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

        // A disabled button draws at 35% opacity, for example undo when the history has nothing to
        // undo.
        g.setColour (juce::Colours::white.withAlpha (isEnabled() ? 1.0f : 0.35f));
        g.setFont (laf.font (PresetBarLookAndFeel::fontHeight));
        auto area = getLocalBounds().reduced (6, 0).toFloat();

        if (showsMenuArrow)
        {
            // An 8 by 5 downward triangle sits at the right edge, and a further 4 px is cut away
            // so the name text never runs under it.
            const auto arrow = area.removeFromRight (8.0f).withSizeKeepingCentre (8.0f, 5.0f);
            juce::Path p;
            p.addTriangle (arrow.getTopLeft(), arrow.getTopRight(), { arrow.getCentreX(), arrow.getBottom() });
            g.fillPath (p);
            area.removeFromRight (4.0f);
        }

        if (! icon.isEmpty())
            drawIcon (g, area);
        else
            g.drawFittedText (text, area.toNearestInt(), justification, 1, 0.8f);
    }

private:
    void drawIcon (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // The icon's side is 45% of the button's height, capped at 11 px. At a 24 px high bar that
        // gives 10.8 px.
        const auto size = juce::jmin (area.getHeight() * 0.45f, 11.0f);
        const auto font = g.getCurrentFont();
        const auto before = font.getStringWidthFloat (textBeforeIcon), after = font.getStringWidthFloat (textAfterIcon);
        // Gaps appear only when there is text before the icon, as on the copy button ("A -> B").
        // The arrow and undo/redo icons get no gaps.
        const auto gap = textBeforeIcon.isEmpty() ? 0.0f : 2.0f;
        // The row is exactly as wide as its contents (text before, icon, text after and both gaps)
        // and is centred in the area. Each piece is then cut from its left.
        auto row = area.withSizeKeepingCentre (before + after + size + 2.0f * gap, area.getHeight());

        g.drawText (textBeforeIcon, row.removeFromLeft (before), juce::Justification::centred, false);
        row.removeFromLeft (gap);
        const auto iconBox = row.removeFromLeft (size).withSizeKeepingCentre (size, size);
        // The path keeps its aspect ratio and is scaled and centred into the square box, whatever
        // its own bounds are.
        g.fillPath (icon, juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (icon.getBounds(), iconBox));
        row.removeFromLeft (gap);
        g.drawText (textAfterIcon, row, juce::Justification::centred, false);
    }
};

//==============================================================================
PresetBar::PresetBar (PresetSession& presetSession, EditHistory& editHistory, juce::Component& parentForDialogs)
    : session (presetSession), history (editHistory), dialogParent (parentForDialogs)
{
    // This must come before the buttons are created and painted, because their paintButton casts
    // the inherited look and feel to PresetBarLookAndFeel.
    setLookAndFeel (&lookAndFeel);

    // Every button is owned by the bar through a unique_ptr and shown as a child, with its click
    // bound to the given action.
    auto make = [this] (const char* name, const char* tooltip, std::function<void()> action)
    {
        auto button = std::make_unique<BarButton> (name, tooltip);
        button->onClick = std::move (action);
        addAndMakeVisible (*button);
        return button;
    };

    previousButton = make ("previousPreset", "Previous preset", [this] { step (-1); });
    nextButton = make ("nextPreset", "Next preset", [this] { step (1); });
    nameButton = make ("presetName", "Presets: load, save, rename, delete", [this] { showMenu(); });
    saveButton = make ("savePreset", "Save the settings as a user preset", [this] { save(); });
    // Slot and copy actions refresh at once, so the toggles and the copy label change without
    // waiting up to 100 ms for the timer.
    slotAButton = make ("slotA", "Compare: settings A", [this] { session.selectSlot (0); refresh(); });
    slotBButton = make ("slotB", "Compare: settings B", [this] { session.selectSlot (1); refresh(); });
    copyButton = make ("copySlot", "Copy the settings shown to the other slot", [this] { session.copyActiveSlotToOther(); refresh(); });
    undoButton = make ("undo", "Undo (Ctrl+Z)", [this] { undo(); });
    redoButton = make ("redo", "Redo (Ctrl+Shift+Z)", [this] { redo(); });

    previousButton->icon = triangle (false);
    nextButton->icon = triangle (true);
    nameButton->justification = juce::Justification::centredLeft;
    nameButton->showsMenuArrow = true;
    saveButton->text = "Save";
    slotAButton->text = "A";
    slotBButton->text = "B";
    copyButton->icon = arrowRight();
    undoButton->icon = turningArrow (false);
    redoButton->icon = turningArrow (true);

    // The first refresh fills in the name, the toggles and the enabled states before the bar is
    // first painted.
    refresh();
    // At 10 Hz, parameter changes made by a host or by other controls reach the name's asterisk
    // and the undo buttons within about 100 ms.
    startTimerHz (10);
}

PresetBar::~PresetBar()
{
    // Destroying the overlay first takes it out of dialogParent and ends its use of this bar's
    // lookAndFeel. Only then is the look and feel detached.
    dialog.reset();
    setLookAndFeel (nullptr);
}

void PresetBar::paint (juce::Graphics& g)
{
    // Pulling in by half a pixel keeps the rounded rectangle's edge inside the bounds.
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRoundedRectangle (area, 5.0f);
}

void PresetBar::resized()
{
    // The parts keep their design proportions at any size.
    const auto scale = (float) getWidth() / (float) designWidth;
    // Only x and width scale. Every part takes the bar's full height. For example, at a width of
    // 696 the scale is 1.5, so the name slot becomes x 75 and width 294.
    auto place = [this, scale] (juce::Component& c, Slot slot)
    {
        c.setBounds (juce::roundToInt ((float) slot.x * scale), 0, juce::roundToInt ((float) slot.width * scale), getHeight());
    };

    place (*previousButton, previousSlot);
    place (*nextButton, nextSlot);
    place (*nameButton, nameSlot);
    place (*saveButton, saveSlot);
    place (*slotAButton, slotASlot);
    place (*slotBButton, slotBSlot);
    place (*copyButton, copySlot);
    place (*undoButton, undoSlot);
    place (*redoButton, redoSlot);
}

juce::Button& PresetBar::getPreviousButton() noexcept { return *previousButton; }
juce::Button& PresetBar::getNextButton() noexcept { return *nextButton; }
juce::Button& PresetBar::getNameButton() noexcept { return *nameButton; }
juce::Button& PresetBar::getSaveButton() noexcept { return *saveButton; }
// Slot 0 gives A; any other value gives B.
juce::Button& PresetBar::getSlotButton (int slot) noexcept { return *(slot == 0 ? slotAButton : slotBButton); }
juce::Button& PresetBar::getCopyButton() noexcept { return *copyButton; }
juce::Button& PresetBar::getUndoButton() noexcept { return *undoButton; }
juce::Button& PresetBar::getRedoButton() noexcept { return *redoButton; }

//==============================================================================
juce::String PresetBar::getShownName() const
{
    // The " *" suffix depends only on session.isModified(). The base name comes from the session's
    // source, not from the file.
    return session.getSource().name + (session.isModified() ? " *" : "");
}

void PresetBar::refresh()
{
    const auto shown = getShownName();
    // Repaints only when the text changes, since the timer runs this ten times a second.
    if (nameButton->text != shown)
    {
        nameButton->text = shown;
        nameButton->repaint();
    }

    const auto active = session.getActiveSlot();
    // dontSendNotification keeps these updates from running the buttons' onClick, which would
    // select the slot again.
    slotAButton->setToggleState (active == 0, juce::dontSendNotification);
    slotBButton->setToggleState (active == 1, juce::dontSendNotification);

    const juce::String from (active == 0 ? "A" : "B"), to (active == 0 ? "B" : "A");
    // Only "from" is compared: "to" is always the other letter, so both change together.
    if (copyButton->textBeforeIcon != from)
    {
        copyButton->textBeforeIcon = from;
        copyButton->textAfterIcon = to;
        copyButton->setTooltip ("Copy " + from + " to " + to);
        copyButton->repaint();
    }

    const auto source = session.getSource();
    undoButton->setEnabled (history.canUndo());
    redoButton->setEnabled (history.canRedo());
    // The Save tooltip mirrors what save() will do: overwrite the user preset that is loaded, or
    // ask for a new name.
    saveButton->setTooltip (source.kind == Kind::user ? "Save over \"" + source.name + "\"" : "Save as a new user preset");
}

//==============================================================================
std::vector<PresetBar::Entry> PresetBar::browsingOrder() const
{
    std::vector<Entry> entries;
    // Factory presets are held by pointer into the collection factoryPresets() returns. User
    // presets are read from the folder afresh on every call.
    for (const auto& preset : mgl::presets::factoryPresets())
        entries.emplace_back (&preset);

    for (auto& preset : mgl::presets::listUserPresets (session.getUserFolder()))
        entries.emplace_back (std::move (preset));

    return entries;
}

int PresetBar::indexOfCurrent (const std::vector<Entry>& entries) const
{
    const auto source = session.getSource();

    // The list is searched linearly and the first match wins. The result is -1 when the session's
    // source matches nothing listed, for instance a preset whose file has gone.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (const auto* factory = std::get_if<const mgl::presets::FactoryPreset*> (&entries[i]))
        {
            // Factory presets match on name alone. User presets must match both category and name,
            // since two categories may hold the same name.
            if (source.kind == Kind::factory && toJuceString ((*factory)->name) == source.name)
                return (int) i;
        }
        else if (const auto& user = std::get<UserPreset> (entries[i]); source.kind == Kind::user
                                                                          && user.category == source.category
                                                                          && user.name == source.name)
            return (int) i;
    }

    return -1;
}

void PresetBar::step (int delta)
{
    const auto entries = browsingOrder();
    if (entries.empty())
        return;

    const auto current = indexOfCurrent (entries);
    const auto count = (int) entries.size();
    // C++ % keeps the sign of its left side, so count is added before taking it again. With 5
    // entries, current 0 and delta -1: (-1 % 5 + 5) % 5 = 4, the last entry. With no current
    // entry, forward starts at the first and back at the last.
    const auto next = current < 0 ? (delta > 0 ? 0 : count - 1) : ((current + delta) % count + count) % count;
    load (entries[(size_t) next]);
}

void PresetBar::load (const Entry& entry)
{
    // Only a user preset's load reports a result. A factory load is not checked.
    if (const auto* factory = std::get_if<const mgl::presets::FactoryPreset*> (&entry))
        session.load (**factory);
    else if (auto result = session.load (std::get<UserPreset> (entry)); result.failed())
        tell ("Cannot load the preset", result);

    // Refreshes even after a failed load, so the bar shows whatever the session holds.
    refresh();
}

void PresetBar::showMenu()
{
    // This snapshot is captured by value in the menu callback, so a chosen ID indexes the same
    // list the menu was built from, even if the folder changes while the menu is open.
    const auto entries = browsingOrder();
    const auto current = indexOfCurrent (entries);
    const auto source = session.getSource();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);

    // Factory presets and user presets, each by category: a sub-menu per
    // category, user presets outside one listed directly.
    auto addGroup = [&] (const juce::String& header, bool factory)
    {
        menu.addSectionHeader (header);
        // The map holds each category's sub-menu, while `order` keeps the order in which
        // categories first appear. Iterating the map alone would sort them alphabetically. Both
        // match category names case-sensitively.
        std::map<juce::String, juce::PopupMenu> categories;
        juce::StringArray order;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto isFactory = std::holds_alternative<const mgl::presets::FactoryPreset*> (entries[i]);
            if (isFactory != factory)
                continue;

            const auto category = isFactory ? toJuceString (std::get<0> (entries[i])->category) : std::get<1> (entries[i]).category;
            const auto name = isFactory ? toJuceString (std::get<0> (entries[i])->name) : std::get<1> (entries[i]).name;
            // IDs are the index plus one because 0 means the menu was dismissed. The tick marks
            // the entry indexOfCurrent found.
            const auto item = juce::PopupMenu::Item (name).setID ((int) i + 1).setTicked ((int) i == current);

            if (category.isEmpty())
                menu.addItem (item);
            else
            {
                order.addIfNotAlreadyThere (category);
                categories[category].addItem (item);
            }
        }

        // Sub-menus are added only after every item is in them, and they follow the group's
        // uncategorised items.
        for (const auto& category : order)
            menu.addSubMenu (category, categories[category]);
    };

    addGroup ("Factory", true);
    addGroup ("User", false);
    // The placeholder goes under the User header when the folder holds no presets.
    if (std::none_of (entries.begin(), entries.end(), [] (const Entry& e) { return std::holds_alternative<UserPreset> (e); }))
        menu.addItem (juce::PopupMenu::Item ("(none saved yet)").setEnabled (false));

    const auto isUser = source.kind == Kind::user;
    menu.addSeparator();
    menu.addItem (saveCommand, isUser ? "Save over \"" + source.name + "\"" : "Save...");
    menu.addItem (saveAsCommand, "Save As...");
    // Rename and Delete are enabled only when the source is a user preset. The handlers check
    // again through currentUserPreset().
    menu.addItem (renameCommand, "Rename...", isUser);
    menu.addItem (deleteCommand, "Delete...", isUser);
    menu.addSeparator();
    menu.addItem (showFolderCommand, "Show Presets Folder");

    // The menu answers later. If the bar has been deleted by then, the SafePointer is null and the
    // choice is dropped.
    juce::Component::SafePointer<PresetBar> safeThis (this);
    // The menu opens at the name button and is at least as wide as it.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (nameButton.get()).withMinimumWidth (nameButton->getWidth()),
                        [safeThis, entries] (int chosen)
                        {
                            auto* bar = safeThis.getComponent();
                            if (bar == nullptr || chosen == 0)
                                return;

                            switch (chosen)
                            {
                                case saveCommand: bar->save(); break;
                                case saveAsCommand: bar->saveAs(); break;
                                case renameCommand: bar->renameCurrent(); break;
                                case deleteCommand: bar->deleteCurrent(); break;
                                case showFolderCommand:
                                    // The folder is created first so there is something to open,
                                    // even before any preset is saved.
                                    bar->session.getUserFolder().createDirectory();
                                    bar->session.getUserFolder().startAsProcess();
                                    break;
                                default:
                                    // Any chosen value from 1 to entries.size() is a preset. Other
                                    // values are ignored.
                                    if (juce::isPositiveAndNotGreaterThan (chosen, (int) entries.size()))
                                        bar->load (entries[(size_t) chosen - 1]);
                                    break;
                            }
                        });
}

//==============================================================================
void PresetBar::save()
{
    // The target is copied into the callback, so the answer applies to the preset that was current
    // when the question was asked.
    if (const auto target = session.currentUserPreset())
    {
        ask ("Save \"" + target->name + "\"",
             "Replace the saved preset \"" + target->name + "\" with the current settings?", {}, { "Replace", "Cancel" },
             [this, preset = *target] (const PromptOverlay::Answer& answer)
             {
                 // Button 0 is the first label given, here "Replace".
                 if (answer.button == 0)
                     writeOver (preset);
             });
        return;
    }

    saveAs();
}

void PresetBar::saveAs()
{
    const auto source = session.getSource();
    // The Name field starts empty for a factory source and with the current name otherwise.
    // Category always starts at the source's category, with the existing categories offered as
    // choices.
    const auto suggestedName = source.kind == Kind::factory ? juce::String() : source.name;

    ask ("Save As", "A user preset keeps every setting shown. A category is a sub-folder of the presets folder.",
         { { "Name", suggestedName, {} }, { "Category", source.category, mgl::presets::listCategories (session.getUserFolder()) } },
         { "Save", "Cancel" },
         [this] (const PromptOverlay::Answer& answer)
         {
             if (answer.button == 0)
                 saveAsNamed (answer.fields[1], answer.fields[0]);
         });
}

void PresetBar::saveAsNamed (const juce::String& category, const juce::String& name)
{
    const auto problem = mgl::presets::whyNotAPresetName (name);
    // An empty category is allowed and means the top of the presets folder. Such presets are
    // listed directly in the menu.
    const auto categoryProblem = category.isEmpty() ? juce::String() : mgl::presets::whyNotAName (category);
    if (problem.isNotEmpty() || categoryProblem.isNotEmpty())
    {
        // A name problem is reported in preference to a category problem. Nothing is written when
        // either exists.
        tell ("Cannot save the preset", juce::Result::fail (problem.isNotEmpty() ? problem : "category: " + categoryProblem));
        return;
    }

    const UserPreset target { category, name, mgl::presets::presetFileFor (session.getUserFolder(), category, name) };
    if (! target.file.exists())
    {
        // Saving with overwrite false. tell() shows the result only when it failed.
        tell ("Cannot save the preset", session.saveAs (category, name, false));
        return;
    }

    // An existing file is replaced only after the user confirms, and then writeOver saves with
    // overwrite set.
    ask ("Replace \"" + name + "\"?", "A user preset named \"" + name + "\" already exists. Replace it with the current settings?",
         {}, { "Replace", "Cancel" },
         [this, target] (const PromptOverlay::Answer& answer)
         {
             if (answer.button == 0)
                 writeOver (target);
         });
}

void PresetBar::writeOver (const UserPreset& target)
{
    tell ("Cannot save the preset", session.saveAs (target.category, target.name, true));
}

void PresetBar::renameCurrent()
{
    const auto target = session.currentUserPreset();
    // Without a loaded user preset there is nothing to rename, and the call does nothing.
    if (! target)
        return;

    ask ("Rename \"" + target->name + "\"", {}, { { "New name", target->name, {} } }, { "Rename", "Cancel" },
         [this, preset = *target] (const PromptOverlay::Answer& answer)
         {
             if (answer.button == 0)
                 tell ("Cannot rename the preset", session.rename (preset, answer.fields[0]));
         });
}

void PresetBar::deleteCurrent()
{
    const auto target = session.currentUserPreset();
    if (! target)
        return;

    ask ("Delete \"" + target->name + "\"?", "The preset file goes; the settings shown stay until you change them.", {},
         { "Delete", "Cancel" },
         [this, preset = *target] (const PromptOverlay::Answer& answer)
         {
             if (answer.button == 0)
                 tell ("Cannot delete the preset", session.remove (preset));
         });
}

void PresetBar::undo()
{
    // Refreshing right away updates the asterisk and the enabled state of undo and redo.
    history.undo();
    refresh();
}

void PresetBar::redo()
{
    history.redo();
    refresh();
}

//==============================================================================
void PresetBar::ask (const juce::String& title, const juce::String& message, std::vector<PromptOverlay::Field> fields,
                     const juce::StringArray& buttons, std::function<void (const PromptOverlay::Answer&)> then)
{
    // The dialog goes once it has answered; what follows may open the next.
    juce::Component::SafePointer<PresetBar> safeThis (this);
    dialog = std::make_unique<PromptOverlay> (title, message, std::move (fields), buttons,
                                              lookAndFeel.font (PresetBarLookAndFeel::fontHeight),
                                              [safeThis, then] (const PromptOverlay::Answer& answer)
                                              {
                                                  // The overlay calls this from its own code.
                                                  // Deferring to the message loop means dialog.reset()
                                                  // runs after that code has returned, not while it is
                                                  // still running.
                                                  juce::MessageManager::callAsync ([safeThis, then, answer]
                                                  {
                                                      if (auto* bar = safeThis.getComponent())
                                                      {
                                                          // The old overlay is reset before the continuation,
                                                          // so a dialog the continuation opens (such as tell()
                                                          // reporting a failure) is not destroyed straight
                                                          // after.
                                                          bar->dialog.reset();
                                                          then (answer);
                                                          bar->refresh();
                                                      }
                                                  });
                                              });
    dialog->setLookAndFeel (&lookAndFeel);
    // The overlay is a child of dialogParent rather than of the bar, so it can cover the whole
    // editor. The bar still owns it.
    dialogParent.addAndMakeVisible (*dialog);
}

void PresetBar::tell (const juce::String& title, const juce::Result& result)
{
    // Success shows nothing, so callers can pass every result through tell().
    if (result.wasOk())
        return;

    // A single OK button. The empty continuation is enough because ask() removes the overlay
    // itself.
    ask (title, result.getErrorMessage(), {}, { "OK" }, [] (const PromptOverlay::Answer&) {});
}
