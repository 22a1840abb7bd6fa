/*
 * Shows a dimmed layer over its whole parent with a centred panel holding a title, a wrapped
 * message, one labelled text row per field and a row of buttons. panelArea sizes the panel from
 * the message's estimated line count and the number of fields, and both paint and resized work
 * from it, so drawing and layout agree. Return and Escape, from the overlay or from any field, go
 * to answer, which takes effect once: it gathers the trimmed field texts, hides the overlay and
 * calls the handler.
 */
#include "PromptOverlay.h"

namespace
{
constexpr int panelWidth = 420;
constexpr int margin = 16;
constexpr int rowHeight = 26;
constexpr int rowGap = 8;
constexpr int labelWidth = 78;
constexpr int buttonWidth = 100;
constexpr int suggestionsWidth = 30;
constexpr float titleHeight = 18.0f;
constexpr float textHeight = 14.0f;
constexpr int lineHeight = 18;
constexpr int maxMessageLines = 5;
} // namespace

PromptOverlay::PromptOverlay (const juce::String& titleText, const juce::String& messageText, std::vector<Field> fieldSpecs,
                              const juce::StringArray& buttonNames, const juce::Font& fontToUse, Handler handler)
    : title (titleText), message (messageText), font (fontToUse), onAnswer (std::move (handler))
{
    setWantsKeyboardFocus (true);
    // Tab stays among the dialog's own fields and buttons while it asks.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // The last button's index answers Escape; with no buttons it is -1, which answer passes on as
    // a dismissal.
    const auto cancel = buttonNames.size() - 1;

    for (auto& spec : fieldSpecs)
    {
        FieldRow row;
        row.label = std::make_unique<juce::Label> (juce::String(), spec.label);
        row.label->setFont (font.withHeight (textHeight));
        addAndMakeVisible (*row.label);

        row.editor = std::make_unique<juce::TextEditor>();
        row.editor->setFont (font.withHeight (textHeight));
        row.editor->setText (spec.text, false);
        row.editor->setSelectAllWhenFocused (true);
        // The text editor acts on Return and Escape itself, so these callbacks give the same
        // answers keyPressed gives.
        row.editor->onReturnKey = [this] { answer (0); };
        row.editor->onEscapeKey = [this, cancel] { answer (cancel); };
        addAndMakeVisible (*row.editor);

        if (! spec.suggestions.isEmpty())
        {
            row.choices = spec.suggestions;
            row.suggestions = std::make_unique<juce::TextButton> (juce::String::fromUTF8 ("\xe2\x80\xa6"), "Choose from the list");
            addAndMakeVisible (*row.suggestions);
        }

        fields.push_back (std::move (row));
    }

    // The click handlers take each row by reference only once every row is in place, since
    // push_back may move the rows to new storage; fields is not resized after this.
    for (auto& row : fields)
        if (row.suggestions != nullptr)
            row.suggestions->onClick = [this, &row] { showSuggestions (row); };

    for (int i = 0; i < buttonNames.size(); ++i)
    {
        buttons.push_back (std::make_unique<juce::TextButton> (buttonNames[i]));
        buttons.back()->onClick = [this, i] { answer (i); };
        addAndMakeVisible (*buttons.back());
    }
}

PromptOverlay::~PromptOverlay() = default;

void PromptOverlay::parentHierarchyChanged()
{
    // It covers the whole editor, so nothing beneath takes a click meanwhile.
    if (auto* parent = getParentComponent())
    {
        setBounds (parent->getLocalBounds());
        toFront (false);

        // Focusing the first field selects its text, so typing replaces it; without fields the
        // overlay itself takes the keys.
        if (! fields.empty())
            fields.front().editor->grabKeyboardFocus();
        else
            grabKeyboardFocus();
    }
}

juce::Rectangle<int> PromptOverlay::panelArea() const
{
    const auto textWidth = (float) (panelWidth - 2 * margin);
    // An estimate of wrapped lines: the text's width over the 388-pixel text width, rounded up,
    // plus one per newline, at most five; 700 pixels of text with one newline gives 2 + 1 = 3.
    const auto lines = message.isEmpty() ? 0
                                         : juce::jmin (maxMessageLines,
                                                       (int) std::ceil (font.withHeight (textHeight).getStringWidthFloat (message) / textWidth)
                                                           + message.retainCharacters ("\n").length());

    // Margin, title, gap, the message lines and their gap, a row and gap per field, the button
    // row, margin: three lines and one field give 16 + 18 + 8 + 54 + 8 + 34 + 26 + 16 = 180.
    const auto height = margin + lineHeight + rowGap + lines * lineHeight + (lines > 0 ? rowGap : 0)
                        + (int) fields.size() * (rowHeight + rowGap) + rowHeight + margin;
    return getLocalBounds().withSizeKeepingCentre (panelWidth, height);
}

void PromptOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));

    const auto panel = panelArea().toFloat();
    g.setColour (juce::Colour (0xF21E1630));
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawRoundedRectangle (panel.reduced (0.75f), 10.0f, 1.5f);

    auto area = panelArea().reduced (margin);
    g.setColour (juce::Colours::white);
    g.setFont (font.withHeight (titleHeight));
    g.drawText (title, area.removeFromTop (lineHeight), juce::Justification::centredLeft, true);
    area.removeFromTop (rowGap);

    if (message.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.setFont (font.withHeight (textHeight));
        // The message gets what is left above the fields and the button row; in the 180-pixel
        // example that is 54 pixels, the three lines panelArea counted.
        const auto messageHeight = juce::jmax (0, area.getHeight() - (int) fields.size() * (rowHeight + rowGap) - rowHeight - rowGap);
        g.drawFittedText (message, area.removeFromTop (messageHeight), juce::Justification::topLeft, maxMessageLines, 1.0f);
    }
}

void PromptOverlay::resized()
{
    auto area = panelArea().reduced (margin);
    auto buttonRow = area.removeFromBottom (rowHeight);

    // Rows are taken from the bottom up, last field first, so the first field ends up topmost.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    {
        area.removeFromBottom (rowGap);
        auto row = area.removeFromBottom (rowHeight);
        it->label->setBounds (row.removeFromLeft (labelWidth));
        if (it->suggestions != nullptr)
            it->suggestions->setBounds (row.removeFromRight (suggestionsWidth).withTrimmedLeft (4));
        it->editor->setBounds (row);
    }

    // Right-aligned, the first (the answer Return gives) rightmost.
    for (auto& button : buttons)
    {
        button->setBounds (buttonRow.removeFromRight (buttonWidth));
        buttonRow.removeFromRight (rowGap);
    }
}

bool PromptOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        answer (0);
    else if (key == juce::KeyPress::escapeKey)
        answer (getNumButtons() - 1);

    // Keys do not reach the editor behind it while it asks.
    return true;
}

void PromptOverlay::answer (int index)
{
    // Only the first answer counts; later Returns, clicks or calls return here.
    if (std::exchange (answered, true))
        return;

    // An index outside the buttons becomes -1, a dismissal.
    Answer result { juce::isPositiveAndBelow (index, getNumButtons()) ? index : -1, {} };
    for (auto& row : fields)
        result.fields.add (row.editor->getText().trim());

    setVisible (false);
    if (onAnswer)
        onAnswer (result);
}

void PromptOverlay::showSuggestions (FieldRow& row)
{
    juce::PopupMenu menu;
    // Item ids start at 1 because showMenuAsync reports 0 when the menu is dismissed.
    for (int i = 0; i < row.choices.size(); ++i)
        menu.addItem (i + 1, row.choices[i]);

    // The menu answers later, when the overlay and its rows may be gone, so the editor is watched
    // through a SafePointer and the choices are copied.
    juce::Component::SafePointer<juce::TextEditor> editor (row.editor.get());
    const auto choices = row.choices;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (row.suggestions.get()),
                        [editor, choices] (int chosen)
                        {
                            if (editor != nullptr && chosen > 0)
                                editor->setText (choices[chosen - 1], false);
                        });
}
