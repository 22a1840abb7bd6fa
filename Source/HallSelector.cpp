#include "HallSelector.h"

#include "HallValues.h"

HallSelector::HallSelector (juce::RangedAudioParameter& verbAlgo, const ParameterSet& parameterSet) : parameters (parameterSet)
{
    for (int i = 0; i < mgl::numHalls; ++i)
        addItem (juce::String (mgl::hallNames[(size_t) i].data(), mgl::hallNames[(size_t) i].size()), i + 1);

    // Host automation, state restores and undo move verbAlgo too; the
    // attachment shows each change on the message thread.
    attachment = std::make_unique<juce::ParameterAttachment> (
        verbAlgo,
        [this] (float value)
        {
            setSelectedId (juce::roundToInt (value) + 1, juce::dontSendNotification);
            refreshMark();
        },
        nullptr);
    attachment->sendInitialUpdate();

    // A selection made without the menu (the keyboard's arrow keys) is a
    // choice as well.
    onChange = [this] { choose (getSelectedItemIndex()); };

    startTimerHz (10);
}

HallSelector::~HallSelector() = default;

void HallSelector::choose (int hallIndex)
{
    if (onHallChosen && juce::isPositiveAndBelow (hallIndex, mgl::numHalls))
        onHallChosen (hallIndex);

    refreshMark();
}

void HallSelector::showPopup()
{
    // The framework's box sends nothing when the item shown is chosen again;
    // this menu hands every choice on.
    juce::PopupMenu menu;
    for (int i = 0; i < getNumItems(); ++i)
        menu.addItem (getItemId (i), getItemText (i), true, getItemId (i) == getSelectedId());

    menu.setLookAndFeel (&getLookAndFeel());

    auto options = juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth())
                       .withItemThatMustBeVisible (getSelectedId()).withStandardItemHeight (juce::jmax (16, getHeight() / 2));

    juce::Component::SafePointer<HallSelector> safeThis (this);
    menu.showMenuAsync (options, [safeThis] (int chosenId)
    {
        if (auto* box = safeThis.getComponent())
        {
            box->hidePopup();
            if (chosenId > 0)
                box->choose (chosenId - 1);
        }
    });
}

bool HallSelector::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
        return juce::ComboBox::keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    return juce::ComboBox::keyPressed (key);
}

void HallSelector::refreshMark()
{
    const auto nowMarked = ! mgl::holdsItsHall (parameters.current());
    if (nowMarked == marked)
        return;

    marked = nowMarked;
    setTooltip (marked ? "The settings differ from this hall's: choose it again to load it" : juce::String());
    repaint();
}

void HallSelector::paintOverChildren (juce::Graphics& g)
{
    if (! marked)
        return;

    // Just after the centred name, in the box's own font and colour.
    const auto font = getLookAndFeel().getComboBoxFont (*this);
    const auto textArea = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 30.0f, (float) getHeight() - 2.0f);
    const auto nameWidth = font.getStringWidthFloat (getText());

    g.setColour (findColour (juce::ComboBox::textColourId));
    g.setFont (font);
    g.drawText ("*", textArea.withX (textArea.getCentreX() + nameWidth * 0.5f + 3.0f).withWidth (20.0f),
                juce::Justification::centredLeft, false);
}
