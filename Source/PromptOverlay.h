#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

// A question or a message inside the editor: the window dims and a panel
// asks, with text fields where a name is wanted. The plug-in opens no windows
// of its own (hosts may put them behind theirs or refuse them), so its
// dialogs live in the editor and scale with it. Return picks the first
// button, Escape the last.
class PromptOverlay : public juce::Component
{
public:
    struct Field
    {
        juce::String label;
        juce::String text;
        juce::StringArray suggestions; // offered in a menu beside the text, when any
    };

    struct Answer
    {
        int button = -1;          // index into the buttons, or -1 if dismissed
        juce::StringArray fields; // the fields' texts, trimmed
    };

    using Handler = std::function<void (const Answer&)>;

    PromptOverlay (const juce::String& title, const juce::String& message, std::vector<Field> fields,
                   const juce::StringArray& buttons, const juce::Font& font, Handler onAnswer);
    ~PromptOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;

    // Answers as if the user had pressed button `index` (Return, a click).
    void answer (int index);

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    juce::TextEditor& getField (int index) { return *fields[(size_t) index].editor; }
    juce::Button& getButton (int index) { return *buttons[(size_t) index]; }
    int getNumButtons() const noexcept { return (int) buttons.size(); }

private:
    struct FieldRow
    {
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::TextEditor> editor;
        std::unique_ptr<juce::TextButton> suggestions;
        juce::StringArray choices;
    };

    juce::Rectangle<int> panelArea() const;
    void showSuggestions (FieldRow&);

    const juce::String title, message;
    const juce::Font font;
    std::vector<FieldRow> fields;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    Handler onAnswer;
    bool answered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptOverlay)
};
