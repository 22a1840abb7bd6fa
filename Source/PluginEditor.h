#pragma once

#include <JuceHeader.h>

#include "EditorSizeSettings.h"
#include "HallSelector.h"
#include "LookAndFeels.h"
#include "PluginProcessor.h"
#include "PreciseSlider.h"
#include "PresetBar.h"
#include "ResizeGrip.h"
#include "ScaledContent.h"

#include <array>
#include <memory>

// The plug-in window: two pages over full-window art, laid out at 800 x 400
// logical pixels and shown at any size from 75 % to 200 % at 2:1, set by the
// corner handle or the host's window; the host's content scale comes on top.
// Every component of the window lives in the scaled content (see
// ScaledContent), where its bounds are layout coordinates: one added to the
// editor itself moves there. The size chosen is remembered by the instance
// (in its saved state) and as the default for new ones (EditorSizeSettings).
// The page shown is the parameter pageNum, so it is saved with the state and
// follows automation. Across the top of both pages runs the preset bar
// (presets, A/B, undo); Ctrl+Z and Ctrl+Shift+Z undo and redo while the
// window has the keyboard focus. Besides the parameters the editor reaches
// only the processor's preset session, edit history and remembered editor
// width.
class MorrowglassHallAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    MorrowglassHallAudioProcessorEditor (MorrowglassHallAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~MorrowglassHallAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void childrenChanged() override;

    // Where the preset bar sits on both pages, over the art's header.
    static const juce::Rectangle<int> presetBarArea;

    void setPage (int page);
    void updatePageVisibility();

    // Where a control sits in the layout. The art is designed at twice this
    // size; these are the art's design rectangles halved and rounded (halves
    // to even), which is what the art's panels were laid out around.
    struct Placement
    {
        enum class Part { control, label };

        const char* parameterID;   // the control's parameter ("verbAlgo" for the algorithm box)
        Part part;
        int x, y, w, h;
    };

    static const std::array<Placement, 41>& layout();

    static constexpr int dashboardPage = 0;
    static constexpr int advancedPage = 1;

    int getCurrentPage() const noexcept { return currentPage; }

    // The control bound to a parameter: a slider, or the algorithm box for
    // "verbAlgo"; nullptr for a parameter without a control.
    juce::Component* getControlForParameter (const juce::String& parameterID);
    PreciseSlider* getSliderForParameter (const juce::String& parameterID);
    juce::Label* getLabelForParameter (const juce::String& parameterID);
    HallSelector& getAlgorithmBox() noexcept { return algorithmBox; }
    PresetBar& getPresetBar() noexcept { return presetBar; }
    juce::Button& getPageNavButton() noexcept { return pageNavButton; }
    ScaledContent& getContent() noexcept { return content; }
    juce::Component& getResizeGrip() noexcept { return resizeGrip; }
    const juce::Font& getLabelFont() const noexcept { return labelFont; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    enum class Look { dotKnob, largeKnob, levelSlider };

    // One of the twenty slider controls with its label: how it is set up and
    // which members hold it. Range, default and value text come from the
    // parameter through the attachment.
    struct SliderRow
    {
        const char* parameterID;
        Look look;
        const char* labelText;
        PreciseSlider MorrowglassHallAudioProcessorEditor::*slider;
        juce::Label MorrowglassHallAudioProcessorEditor::*label;
        std::unique_ptr<SliderAttachment> MorrowglassHallAudioProcessorEditor::*attachment;
    };

    // In set-up order: dashboard knobs, advanced knobs, level sliders.
    static const std::array<SliderRow, 20>& sliderRows();
    static const SliderRow* findRow (const juce::String& parameterID);

    void initializeControls();
    void setUpKnob (const SliderRow&);
    void setUpLinearSlider (const SliderRow&);
    void wireRow (const SliderRow&);
    void setUpPageNavigation();
    void navigateToOtherPage();
    void setUpWindowSize();
    int openingWidth() const;
    void rememberChosenSize (int width);

    // Dashboard first (in member order), then the advanced page.
    std::array<juce::Component*, 21> dashboardComponents();
    std::array<juce::Component*, 20> advancedComponents();

    MorrowglassHallAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& apvts;

    ScaledContent content;
    ResizeGrip resizeGrip;
    EditorSizeSettings sizeSettings;

    // The width the window opened at, then the last one remembered; sizes
    // are remembered only once the window is open, never its first one.
    int rememberedWidth = 0;
    bool opened = false;

    PreciseSlider focusStrengthSlider, focusRecoverySlider, preDelaySlider, decaySlider, diffusionSlider,
        colorAirSlider, colorWarmthSlider;
    std::unique_ptr<SliderAttachment> focusStrengthAttachment, focusRecoveryAttachment, preDelayAttachment,
        decayAttachment, diffusionAttachment, colorAirAttachment, colorWarmthAttachment;
    juce::Label focusStrengthLabel, focusRecoveryLabel, preDelayLabel, decayLabel, diffusionLabel,
        colorAirLabel, colorWarmthLabel;

    PreciseSlider inputGainSlider, mixSlider, outputGainSlider;
    std::unique_ptr<SliderAttachment> inputGainAttachment, mixAttachment, outputGainAttachment;
    juce::Label inputGainLabel, mixLabel, outputGainLabel;

    HallSelector algorithmBox;

    PreciseSlider roomSizeSlider, widthSlider, dampingHiFreqSlider, dampingHiMultSlider, dampingLoFreqSlider,
        dampingLoMultSlider, modRateSlider, modDepthSlider, eqHiCutSlider, eqLoCutSlider;
    std::unique_ptr<SliderAttachment> roomSizeAttachment, widthAttachment, dampingHiFreqAttachment,
        dampingHiMultAttachment, dampingLoFreqAttachment, dampingLoMultAttachment, modRateAttachment,
        modDepthAttachment, eqHiCutAttachment, eqLoCutAttachment;
    juce::Label roomSizeLabel, widthLabel, dampingHiFreqLabel, dampingHiMultLabel, dampingLoFreqLabel,
        dampingLoMultLabel, modRateLabel, modDepthLabel, eqHiCutLabel, eqLoCutLabel;

    juce::Font labelFont;

    HorizontalSliderLookAndFeel horizontalSliderLookAndFeel;
    DotKnobLookAndFeel dotKnobLookAndFeel;
    LargeKnobLookAndFeel largeKnobLookAndFeel;

    TransparentButton pageNavButton { "pageNav" };
    std::unique_ptr<juce::ParameterAttachment> pageAttachment;
    int currentPage = dashboardPage;

    WhiteComboLAF whiteComboLookAndFeel;

    PresetBar presetBar;
    juce::TooltipWindow tooltips { this, 800 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorrowglassHallAudioProcessorEditor)
};
