#pragma once

#include "LookAndFeels.h"
#include "PresetSession.h"
#include "PromptOverlay.h"

#include <memory>
#include <variant>

// The strip across the top of the editor for presets, A/B and undo:
//
//     [<][>] [ Preset name *        v ] [Save] [A][B] [A->B] [undo][redo]
//
// The arrows step through the factory and user presets, the name opens a
// menu of them by category together with Save As, Rename and Delete; an
// asterisk marks settings that moved since the preset was loaded or saved.
// It lays itself out in its own bounds, so the editor may place and scale it
// as it likes. Dialogs cover `dialogParent`, the editor.
class PresetBar : public juce::Component, private juce::Timer
{
public:
    PresetBar (PresetSession&, EditHistory&, juce::Component& dialogParent);
    ~PresetBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The bar's design size, which the editor places it at.
    static constexpr int designWidth = 464;
    static constexpr int designHeight = 24;

    // The presets in browsing order: factory presets by category, then the
    // user's, as the menu lists them.
    using Entry = std::variant<const mgl::presets::FactoryPreset*, mgl::presets::UserPreset>;
    std::vector<Entry> browsingOrder() const;

    // What the user can do here; the buttons and the menu call these.
    void step (int delta);
    void load (const Entry&);
    void save();
    void saveAs();
    void renameCurrent();
    void deleteCurrent();
    void showMenu();
    void undo();
    void redo();

    // The text the name field shows: the preset's name, then " *" while the
    // settings differ from it.
    juce::String getShownName() const;

    // The dialog showing, or nullptr.
    PromptOverlay* getDialog() noexcept { return dialog.get(); }

    juce::Button& getPreviousButton() noexcept;
    juce::Button& getNextButton() noexcept;
    juce::Button& getNameButton() noexcept;
    juce::Button& getSaveButton() noexcept;
    juce::Button& getSlotButton (int slot) noexcept;
    juce::Button& getCopyButton() noexcept;
    juce::Button& getUndoButton() noexcept;
    juce::Button& getRedoButton() noexcept;

    // Brings the shown name, the slots and the undo buttons up to date;
    // the bar also does this on a timer, since a host may move parameters.
    void refresh();

private:
    class BarButton;

    void timerCallback() override { refresh(); }
    int indexOfCurrent (const std::vector<Entry>&) const;
    void ask (const juce::String& title, const juce::String& message, std::vector<PromptOverlay::Field> fields,
              const juce::StringArray& buttons, std::function<void (const PromptOverlay::Answer&)> then);
    void tell (const juce::String& title, const juce::Result& result);
    void saveAsNamed (const juce::String& category, const juce::String& name);
    void writeOver (const mgl::presets::UserPreset& target);

    PresetSession& session;
    EditHistory& history;
    juce::Component& dialogParent;
    PresetBarLookAndFeel lookAndFeel;

    std::unique_ptr<BarButton> previousButton, nextButton, nameButton, saveButton, slotAButton, slotBButton, copyButton,
        undoButton, redoButton;
    std::unique_ptr<PromptOverlay> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
