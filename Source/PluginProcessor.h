#pragma once

#include <JuceHeader.h>

#include "AirEQ.h"
#include "AnalogWarmth.h"
#include "CutEQ.h"
#include "DecibelGain.h"
#include "EditHistory.h"
#include "EngineSettingsPace.h"
#include "EditorSize.h"
#include "FocusDucker.h"
#include "ParameterSet.h"
#include "PresetSession.h"
#include "ReverbSettings.h"
#include "hallverb/earlyref.h"
#include "hallverb/fdnrev2.h"

#include <array>
#include <atomic>
#include <thread>

class MorrowglassHallAudioProcessor : public juce::AudioProcessor,
                                      public juce::AudioProcessorValueTreeState::Listener
{
public:
    MorrowglassHallAudioProcessor();
    ~MorrowglassHallAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Gathers the engine parameters into currentSettings and publishes a new
    // version when anything changed since the last publication (or a hall
    // preset was chosen since).
    void pushParamsIntoWrapper();

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return apvts; }
    const ReverbSettings& getCurrentSettings() const noexcept { return currentSettings; }
    const ReverbSettings& getAppliedSettings() const noexcept { return appliedSettings; }

    // Presets, A/B and undo, for the editor (message thread only).
    PresetSession& getPresetSession() noexcept { return presetSession; }
    EditHistory& getEditHistory() noexcept { return editHistory; }
    const ParameterSet& getParameterSet() const noexcept { return parameterSet; }

    // A user's choice of a hall in the editor: the hall's values are loaded
    // even when verbAlgo already names it (a fresh instance shows "Concert
    // Hall L" over the product's defaults), as one undo step, and the host
    // hears of every value inside change gestures.
    void chooseHall (int index);

    // The editor's width as the user last set it in this instance, saved with
    // the state; 0 when none was set, and the editor then opens at the user's
    // default size. Any thread (hosts save states from several).
    int getEditorWidth() const noexcept { return editorWidth.load(); }
    void setEditorWidth (int width) noexcept { editorWidth = mgl::editorsize::widthFrom (width); }

    static constexpr int engineChunkSize = 1024;

private:
    // Parameter values, looked up once: the audio thread reads them as plain
    // atomic loads and never searches by name.
    struct ParameterHandles
    {
        std::atomic<float>* preDelay = nullptr;
        std::atomic<float>* decay = nullptr;
        std::atomic<float>* diffusion = nullptr;
        std::atomic<float>* roomSize = nullptr;
        std::atomic<float>* width = nullptr;
        std::atomic<float>* dampingHiFreq = nullptr;
        std::atomic<float>* dampingLoFreq = nullptr;
        std::atomic<float>* dampingHiMult = nullptr;
        std::atomic<float>* dampingLoMult = nullptr;
        std::atomic<float>* modRate = nullptr;
        std::atomic<float>* modDepth = nullptr;
        std::atomic<float>* wanderHz = nullptr;
        std::atomic<float>* earlySend = nullptr;
        std::atomic<float>* earlyLvl = nullptr;
        std::atomic<float>* inputGain = nullptr;
        std::atomic<float>* outputGain = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* focusStrength = nullptr;
        std::atomic<float>* focusRecovery = nullptr;
        std::atomic<float>* colorAir = nullptr;
        std::atomic<float>* colorWarmth = nullptr;
        std::atomic<float>* inHiCut = nullptr;
        std::atomic<float>* inLoCut = nullptr;
        std::atomic<float>* eqHiCut = nullptr;
        std::atomic<float>* eqLoCut = nullptr;
    };

    ParameterHandles lookUpParameters();

    // The room-size factor each engine runs with.
    struct RoomFactors
    {
        float early, late;
    };

    // The snapshot's room scale for a Space Size value, and the engines'
    // factors for a room scale.
    static float roomScaleFor (float roomSizeParameter);
    static RoomFactors roomFactorsFor (float roomScale);

    void applyHallPreset (float newValue);
    void prepareEngines (float sampleRate);
    void reserveEngineLines();
    void applySettings();
    void keepValuesMissingFrom (juce::ValueTree& tree);
    void resizeEnginesForRoom (float roomScale);
    void runEngines (int numSamples);
    void processPiece (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void processSubBlock (juce::AudioBuffer<float>& buffer);

    ReverbSettings lastPushedSettings;
    juce::AudioProcessorValueTreeState apvts;
    FocusDucker focusDucker;
    AirEQ<float> airEQ;
    AnalogWarmth<float> warmth;
    ReverbSettings currentSettings;
    hallverb::earlyref_f earlyReflections;
    hallverb::fdnrev2_f lateReverb;
    std::array<float, engineChunkSize> erOutL {}, erOutR {}, lateInL {}, lateInR {}, lateOutL {}, lateOutR {};
    std::array<float, 4> mixLevels { 1.0f, 0.0f, 1.0f, 1.0f }; // early send, dry, early level, late level
    ReverbSettings appliedSettings;
    EngineSettingsPace settingsPace;
    double currentSampleRate = 48000.0;
    DecibelGain inputGain, outputGain;
    juce::AudioBuffer<float> wetBuffer, reverbInBuffer;
    CutEQ<float, false> inHiCutFilter;
    CutEQ<float, true> inLoCutFilter;
    CutEQ<float, false> eqHiCutFilter;
    CutEQ<float, true> eqLoCutFilter;

    const ParameterHandles params;

    // Whether the last preparation reserved everything the engines can need;
    // without that the wet path stays silent rather than allocate on the
    // audio thread.
    bool enginesReady = false;

    // Whether the engines hold every value of appliedSettings; until then
    // applySettings sets them all rather than only those that moved.
    bool enginesConfigured = false;

    int preparedBlockSize = 0;

    // Set by a hall preset choice on whatever thread made it; the next push
    // on the audio thread turns it into a forced publication.
    std::atomic<bool> presetPending { false };

    // The thread that is writing a hall's input cut parameters: their targets
    // are then set from the hall's values directly, not by the listener.
    std::atomic<std::thread::id> hallWriter {};

    // While a saved state is being restored, a restored verbAlgo must not load
    // its preset over the values restored with it.
    std::atomic<bool> restoringState { false };

    // Whole-set edits and their history; they use the flag above to set
    // verbAlgo without loading its hall.
    ParameterSet parameterSet { apvts, restoringState };
    EditHistory editHistory { parameterSet };
    PresetSession presetSession { parameterSet, editHistory };

    // Set by the editor, read when the state is saved; never by the audio thread.
    std::atomic<int> editorWidth { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorrowglassHallAudioProcessor)
};
