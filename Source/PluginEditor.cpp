#include "PluginEditor.h"

#include "BinaryData.h"
#include "EditorSize.h"
#include "Parameters.h"

#include <cmath>
#include <utility>
#include <vector>

using Editor = MorrowglassHallAudioProcessorEditor;

namespace
{
// The click areas lie over the navigation text painted in each page's art.
const juce::Rectangle<int> dashboardNavArea { 655, 13, 136, 29 };
const juce::Rectangle<int> advancedNavArea { 10, 13, 144, 29 };

constexpr const char* pageParameterID = "pageNum";
constexpr const char* algorithmParameterID = "verbAlgo";

// How long a value bubble stays once the mouse rests on a control.
constexpr int bubbleHoverMilliseconds = 2000;

juce::Typeface::Ptr dmSans()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
}

mgl::art::Page artPage (int page)
{
    return page != Editor::dashboardPage ? mgl::art::Page::advanced : mgl::art::Page::dashboard;
}
} // namespace

// Between the two pages' navigation areas, over the art's header.
const juce::Rectangle<int> Editor::presetBarArea { 168, 8, PresetBar::designWidth, PresetBar::designHeight };

//==============================================================================
const std::array<Editor::SliderRow, 20>& Editor::sliderRows()
{
    using E = Editor;
    static const std::array<SliderRow, 20> rows { {
        { "focusStrength", Look::dotKnob, "Strength", &E::focusStrengthSlider, &E::focusStrengthLabel, &E::focusStrengthAttachment },
        { "focusRecovery", Look::dotKnob, "Recovery", &E::focusRecoverySlider, &E::focusRecoveryLabel, &E::focusRecoveryAttachment },
        { "preDelay", Look::dotKnob, "PreDelay", &E::preDelaySlider, &E::preDelayLabel, &E::preDelayAttachment },
        { "decay", Look::largeKnob, "Decay", &E::decaySlider, &E::decayLabel, &E::decayAttachment },
        { "diffusion", Look::dotKnob, "Diffuse", &E::diffusionSlider, &E::diffusionLabel, &E::diffusionAttachment },
        { "colorAir", Look::dotKnob, "Air", &E::colorAirSlider, &E::colorAirLabel, &E::colorAirAttachment },
        { "colorWarmth", Look::dotKnob, "Warmth", &E::colorWarmthSlider, &E::colorWarmthLabel, &E::colorWarmthAttachment },
        { "roomSize", Look::dotKnob, "Space Size", &E::roomSizeSlider, &E::roomSizeLabel, &E::roomSizeAttachment },
        { "width", Look::dotKnob, "Space Width", &E::widthSlider, &E::widthLabel, &E::widthAttachment },
        { "dampingHiFreq", Look::dotKnob, "Freq", &E::dampingHiFreqSlider, &E::dampingHiFreqLabel, &E::dampingHiFreqAttachment },
        { "dampingHiMult", Look::dotKnob, "Mult", &E::dampingHiMultSlider, &E::dampingHiMultLabel, &E::dampingHiMultAttachment },
        { "dampingLoFreq", Look::dotKnob, "Freq", &E::dampingLoFreqSlider, &E::dampingLoFreqLabel, &E::dampingLoFreqAttachment },
        { "dampingLoMult", Look::dotKnob, "Mult", &E::dampingLoMultSlider, &E::dampingLoMultLabel, &E::dampingLoMultAttachment },
        { "modRate", Look::dotKnob, "Rate", &E::modRateSlider, &E::modRateLabel, &E::modRateAttachment },
        { "modDepth", Look::dotKnob, "Depth", &E::modDepthSlider, &E::modDepthLabel, &E::modDepthAttachment },
        { "eqHiCut", Look::dotKnob, "HiCut", &E::eqHiCutSlider, &E::eqHiCutLabel, &E::eqHiCutAttachment },
        { "eqLoCut", Look::dotKnob, "LoCut", &E::eqLoCutSlider, &E::eqLoCutLabel, &E::eqLoCutAttachment },
        { "inputGain", Look::levelSlider, "IN", &E::inputGainSlider, &E::inputGainLabel, &E::inputGainAttachment },
        { "mix", Look::levelSlider, "MIX", &E::mixSlider, &E::mixLabel, &E::mixAttachment },
        { "outputGain", Look::levelSlider, "OUT", &E::outputGainSlider, &E::outputGainLabel, &E::outputGainAttachment },
    } };
    return rows;
}

const std::array<Editor::Placement, 41>& Editor::layout()
{
    using P = Placement::Part;
    static const std::array<Placement, 41> table { {
        { "focusStrength", P::control, 100, 147, 53, 53 },
        { "focusRecovery", P::control, 100, 241, 53, 53 },
        { "preDelay", P::control, 251, 241, 53, 53 },
        { "decay", P::control, 328, 149, 145, 145 },
        { "diffusion", P::control, 495, 241, 53, 53 },
        { "colorAir", P::control, 646, 147, 53, 53 },
        { "colorWarmth", P::control, 646, 241, 53, 53 },
        { "focusStrength", P::label, 77, 206, 100, 16 },
        { "focusRecovery", P::label, 77, 300, 100, 16 },
        { "preDelay", P::label, 228, 300, 100, 16 },
        { "decay", P::label, 350, 300, 100, 16 },
        { "diffusion", P::label, 472, 300, 100, 16 },
        { "colorAir", P::label, 623, 206, 100, 16 },
        { "colorWarmth", P::label, 623, 300, 100, 16 },
        { "inputGain", P::control, 95, 354, 145, 15 },
        { "mix", P::control, 326, 354, 145, 15 },
        { "outputGain", P::control, 558, 354, 145, 15 },
        { "inputGain", P::label, 139, 373, 59, 16 },
        { "mix", P::label, 371, 373, 59, 16 },
        { "outputGain", P::label, 602, 373, 59, 16 },
        { "verbAlgo", P::control, 275, 94, 250, 40 },
        { "roomSize", P::control, 101, 134, 53, 53 },
        { "width", P::control, 101, 241, 53, 53 },
        { "dampingHiFreq", P::control, 237, 134, 53, 53 },
        { "dampingHiMult", P::control, 237, 241, 53, 53 },
        { "dampingLoFreq", P::control, 373, 134, 53, 53 },
        { "dampingLoMult", P::control, 373, 241, 53, 53 },
        { "modRate", P::control, 510, 134, 53, 53 },
        { "modDepth", P::control, 510, 241, 53, 53 },
        { "eqHiCut", P::control, 646, 134, 53, 53 },
        { "eqLoCut", P::control, 646, 241, 53, 53 },
        { "roomSize", P::label, 78, 193, 100, 16 },
        { "width", P::label, 78, 300, 100, 16 },
        { "dampingHiFreq", P::label, 214, 193, 100, 16 },
        { "dampingHiMult", P::label, 214, 300, 100, 16 },
        { "dampingLoFreq", P::label, 350, 193, 100, 16 },
        { "dampingLoMult", P::label, 350, 300, 100, 16 },
        { "modRate", P::label, 486, 193, 100, 16 },
        { "modDepth", P::label, 486, 300, 100, 16 },
        { "eqHiCut", P::label, 622, 193, 100, 16 },
        { "eqLoCut", P::label, 622, 300, 100, 16 },
    } };
    return table;
}

const Editor::SliderRow* Editor::findRow (const juce::String& parameterID)
{
    for (auto& row : sliderRows())
        if (parameterID == row.parameterID)
            return &row;

    return nullptr;
}

//==============================================================================
Editor::MorrowglassHallAudioProcessorEditor (MorrowglassHallAudioProcessor& p,
                                             juce::AudioProcessorValueTreeState& parameterTree)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      apvts (parameterTree),
      content (dmSans()),
      resizeGrip (*this, *getConstrainer()),
      algorithmBox (*parameterTree.getParameter (algorithmParameterID), p.getParameterSet()),
      presetBar (p.getPresetSession(), p.getEditHistory(), content)
{
    addAndMakeVisible (content);
    addAndMakeVisible (resizeGrip);
    initializeControls();
    addAndMakeVisible (presetBar);
    setUpWindowSize();
}

Editor::~MorrowglassHallAudioProcessorEditor()
{
    // The look-and-feel members die before the controls that use them.
    algorithmBox.setLookAndFeel (nullptr);

    for (auto& row : sliderRows())
    {
        auto& slider = this->*row.slider;

        // A value bubble still showing took its slider's look-and-feel.
        if (auto* bubble = slider.getCurrentPopupDisplay())
            bubble->setLookAndFeel (nullptr);

        slider.setLookAndFeel (nullptr);
    }
}

//==============================================================================
void Editor::paint (juce::Graphics& g)
{
    // Only where a host gives the window a shape other than 2:1 does any of
    // this show beside the content.
    g.fillAll (juce::Colours::black);
}

void Editor::resized()
{
    // The largest scale at which the whole layout fits, in case a host sizes
    // the window without asking what the editor accepts.
    const auto scale = juce::jmin (mgl::editorsize::scaleForWidth (getWidth()),
                                   (float) getHeight() / (float) mgl::editorsize::layoutHeight);
    content.setScale (scale);
    resizeGrip.setBounds (getLocalBounds().removeFromBottom (ResizeGrip::size).removeFromRight (ResizeGrip::size));
    rememberChosenSize ((int) std::lround (scale * (float) mgl::editorsize::layoutWidth));

    for (auto& place : layout())
    {
        auto* component = place.part == Placement::Part::control ? getControlForParameter (place.parameterID)
                                                                 : getLabelForParameter (place.parameterID);
        jassert (component != nullptr);

        if (component != nullptr)
            component->setBounds (place.x, place.y, place.w, place.h);
    }

    pageNavButton.setBounds (currentPage != dashboardPage ? advancedNavArea : dashboardNavArea);
    presetBar.setBounds (presetBarArea);
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto letter = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    if (letter == 'z' && ! mods.isShiftDown())
    {
        presetBar.undo();
        return true;
    }

    if ((letter == 'z' && mods.isShiftDown()) || (letter == 'y' && ! mods.isShiftDown()))
    {
        presetBar.redo();
        return true;
    }

    return false;
}

void Editor::childrenChanged()
{
    std::vector<juce::Component*> strays;

    for (auto* child : getChildren())
        if (child != &content && child != &resizeGrip)
            strays.push_back (child);

    // Keeps each one's visibility; its bounds are layout coordinates from now on.
    for (auto* child : strays)
        content.addChildComponent (child);
}

//==============================================================================
void Editor::setUpWindowSize()
{
    using namespace mgl::editorsize;

    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    // The host may resize the window; the corner handle is our own.
    setResizable (true, false);

    const auto width = openingWidth();
    setSize (width, (int) std::lround (width / aspectRatio));

    rememberedWidth = width;
    opened = true;
}

int Editor::openingWidth() const
{
    if (const auto chosenForThisInstance = audioProcessor.getEditorWidth(); chosenForThisInstance > 0)
        return chosenForThisInstance;

    if (const auto userDefault = sizeSettings.defaultWidth(); userDefault > 0)
        return userDefault;

    return mgl::editorsize::layoutWidth;
}

void Editor::rememberChosenSize (int width)
{
    if (! opened || width == rememberedWidth)
        return;

    rememberedWidth = width;
    audioProcessor.setEditorWidth (width);
    sizeSettings.rememberDefaultWidth (audioProcessor.getEditorWidth());
}

//==============================================================================
void Editor::setPage (int page)
{
    currentPage = page;
    pageNavButton.setBounds (page != dashboardPage ? advancedNavArea : dashboardNavArea);
    updatePageVisibility();
    content.showPage (artPage (page));
}

void Editor::updatePageVisibility()
{
    const bool dashboard = currentPage == dashboardPage;

    for (auto* c : dashboardComponents())
        c->setVisible (dashboard);

    for (auto* c : advancedComponents())
        c->setVisible (! dashboard);
}

std::array<juce::Component*, 21> Editor::dashboardComponents()
{
    return { &focusStrengthSlider, &focusRecoverySlider, &preDelaySlider, &decaySlider, &diffusionSlider,
             &colorAirSlider, &colorWarmthSlider,
             &focusStrengthLabel, &focusRecoveryLabel, &preDelayLabel, &decayLabel, &diffusionLabel,
             &colorAirLabel, &colorWarmthLabel,
             &inputGainSlider, &mixSlider, &outputGainSlider,
             &inputGainLabel, &mixLabel, &outputGainLabel,
             &algorithmBox };
}

std::array<juce::Component*, 20> Editor::advancedComponents()
{
    return { &roomSizeSlider, &widthSlider, &dampingHiFreqSlider, &dampingHiMultSlider, &dampingLoFreqSlider,
             &dampingLoMultSlider, &modRateSlider, &modDepthSlider, &eqHiCutSlider, &eqLoCutSlider,
             &roomSizeLabel, &widthLabel, &dampingHiFreqLabel, &dampingHiMultLabel, &dampingLoFreqLabel,
             &dampingLoMultLabel, &modRateLabel, &modDepthLabel, &eqHiCutLabel, &eqLoCutLabel };
}

//==============================================================================
juce::Component* Editor::getControlForParameter (const juce::String& parameterID)
{
    if (parameterID == algorithmParameterID)
        return &algorithmBox;

    return getSliderForParameter (parameterID);
}

PreciseSlider* Editor::getSliderForParameter (const juce::String& parameterID)
{
    if (auto* row = findRow (parameterID))
        return &(this->*row->slider);

    return nullptr;
}

juce::Label* Editor::getLabelForParameter (const juce::String& parameterID)
{
    if (auto* row = findRow (parameterID))
        return &(this->*row->label);

    return nullptr;
}

//==============================================================================
void Editor::initializeControls()
{
    labelFont = juce::Font (dmSans());
    labelFont.setHeight (18.0f);
    labelFont.setExtraKerningFactor (0.1f);

    for (auto& row : sliderRows())
    {
        if (row.look == Look::levelSlider)
            continue;

        setUpKnob (row);

        if (row.look == Look::largeKnob)
            (this->*row.slider).setLookAndFeel (&largeKnobLookAndFeel);
    }

    for (auto& row : sliderRows())
        if (row.look == Look::levelSlider)
            setUpLinearSlider (row);

    algorithmBox.setJustificationType (juce::Justification::centred);
    algorithmBox.setLookAndFeel (&whiteComboLookAndFeel);
    addAndMakeVisible (algorithmBox);
    algorithmBox.onHallChosen = [this] (int hall) { audioProcessor.chooseHall (hall); };

    setUpPageNavigation();
}

void Editor::setUpKnob (const SliderRow& row)
{
    auto& slider = this->*row.slider;
    slider.setLookAndFeel (&dotKnobLookAndFeel);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setName (row.parameterID);
    addAndMakeVisible (slider);

    wireRow (row);
}

void Editor::setUpLinearSlider (const SliderRow& row)
{
    auto& slider = this->*row.slider;
    slider.setLookAndFeel (&horizontalSliderLookAndFeel);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setName (row.parameterID);
    addAndMakeVisible (slider);

    wireRow (row);
}

// The label under a control shows its name, its value while the control is
// dragged or set from the keyboard, and doubles as a text entry for typing a
// value (a click on it, or Enter on the focused control, opens it). A bubble
// beside the control shows the value while it is dragged, hovered or turned
// with the wheel. Values show as the parameter's text, exactly as the host
// shows them, and typed text is read as the host reads it.
void Editor::wireRow (const SliderRow& row)
{
    auto& slider = this->*row.slider;
    auto& label = this->*row.label;
    const juce::String name (row.labelText);

    // The bubble goes into the content, so it may reach beyond the control
    // and scales with the rest.
    slider.setPopupDisplayEnabled (true, true, &content, bubbleHoverMilliseconds);

    label.setFont (labelFont);
    label.setJustificationType (juce::Justification::centred);
    // Clicking elsewhere commits the entry rather than throwing it away.
    label.setEditable (true, true, false);
    // Tab moves between the controls; the entry is reached through them.
    label.setWantsKeyboardFocus (false);
    label.setText (name, juce::dontSendNotification);
    addAndMakeVisible (label);

    slider.onValueChange = [&slider, &label]
    {
        // Automation, presets and typed entries move the knob without
        // replacing the name; only the user's own drag or keys show the value.
        if (slider.isMouseButtonDown() || slider.isBeingSetByKeyboard())
            label.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
    };

    // A key's step is a gesture of its own: the value stays shown until the
    // focus moves on. While the entry is open the label's text is left alone
    // (see textWhenOpened).
    slider.onDragEnd = [&slider, &label, name]
    {
        if (! slider.isBeingSetByKeyboard())
            label.setText (name, juce::dontSendNotification);
    };

    slider.onFocusLost = [&label, name]
    {
        if (! label.isBeingEdited())
            label.setText (name, juce::dontSendNotification);
    };

    // An entry opened from the keyboard gives the focus back to its control
    // when it closes, so the keys carry on where they were.
    auto openedByKeyboard = std::make_shared<bool> (false);

    slider.onEntryRequested = [&label, openedByKeyboard]
    {
        *openedByKeyboard = true;
        label.showEditor();
    };

    // What the label showed when the entry opened. Escape puts that text back
    // into the entry before the entry closes, so an entry that ends with it is
    // a cancelled one: it must not commit (a name has no digits and would
    // otherwise read as 0, e.g. throwing decay to its minimum).
    auto textWhenOpened = std::make_shared<juce::String>();

    label.onEditorShow = [&slider, &label, textWhenOpened]
    {
        *textWhenOpened = label.getText();

        if (auto* entry = label.getCurrentTextEditor())
        {
            entry->setText (slider.getTextFromValue (slider.getValue()), false);
            entry->selectAll();
        }
    };

    label.onEditorHide = [this, &slider, &label, name, textWhenOpened, openedByKeyboard,
                          parameterID = juce::String (row.parameterID)]
    {
        if (std::exchange (*openedByKeyboard, false))
        {
            juce::Component::SafePointer<juce::Slider> safeSlider (&slider);
            juce::MessageManager::callAsync ([safeSlider]
            {
                if (auto* s = safeSlider.getComponent())
                    s->grabKeyboardFocus();
            });
        }

        const auto typed = label.getText();

        if (typed == *textWhenOpened)
            return;

        if (auto* parameter = apvts.getParameter (parameterID))
        {
            // The parameter reads the text as a host's value field does and
            // clamps it to its range.
            const auto normalised = parameter->getValueForText (typed);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
            slider.setValue (parameter->convertFrom0to1 (normalised), juce::dontSendNotification);
        }

        // The typed text stays until the message loop comes round; the editor
        // may be closed by then, so the label is only reached if it still exists.
        juce::Component::SafePointer<juce::Label> safeLabel (&label);
        juce::MessageManager::callAsync ([safeLabel, name]
        {
            if (auto* l = safeLabel.getComponent())
                l->setText (name, juce::dontSendNotification);
        });
    };

    (this->*row.attachment) = std::make_unique<SliderAttachment> (apvts, row.parameterID, slider);
}

void Editor::setUpPageNavigation()
{
    addAndMakeVisible (pageNavButton);
    pageNavButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    pageNavButton.setAlwaysOnTop (true);
    // The page switches by Ctrl+Tab from the keyboard; Tab stays on the controls.
    pageNavButton.setWantsKeyboardFocus (false);
    content.onSwitchPage = [this] { navigateToOtherPage(); };

    if (auto* parameter = apvts.getParameter (pageParameterID))
    {
        // Host automation and state restore move pageNum too; the attachment
        // delivers every change on the message thread.
        pageAttachment = std::make_unique<juce::ParameterAttachment> (
            *parameter, [this] (float value) { setPage ((int) value); }, nullptr);

        currentPage = (int) parameter->getValue();
    }

    setPage (currentPage);

    pageNavButton.onClick = [this] { navigateToOtherPage(); };
}

void Editor::navigateToOtherPage()
{
    auto* parameter = apvts.getParameter (pageParameterID);

    if (parameter == nullptr)
        return;

    const int otherPage = (int) std::lround (parameter->getValue()) ^ 1;

    // One gesture, so hosts record a page flip as a single automation step;
    // the attachment switches the page before this returns.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) otherPage));
    parameter->endChangeGesture();
}
