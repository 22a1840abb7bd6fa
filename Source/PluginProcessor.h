#pragma once

#include <JuceHeader.h>

#include "ReverbSettings.h"

#include <array>
#include <atomic>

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
    // version when anything changed since the last publication.
    void pushParamsIntoWrapper();

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return apvts; }
    const ReverbSettings& getCurrentSettings() const noexcept { return currentSettings; }

private:
    // The fourteen parameters the snapshot is built from, looked up once.
    struct EngineParameterHandles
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
    };

    EngineParameterHandles lookUpEngineParameters();

    ReverbSettings lastPushedSettings;
    juce::AudioProcessorValueTreeState apvts;
    ReverbSettings currentSettings;
    ReverbSettings appliedSettings;
    const EngineParameterHandles engineParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorrowglassHallAudioProcessor)
};
