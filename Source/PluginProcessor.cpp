#include "PluginProcessor.h"

#include "Parameters.h"

namespace
{
// Parameters whose changes the processor must hear about at once; everything
// else is read by the audio path itself, once per block.
constexpr std::array<const char*, 5> callbackParameterIds { "verbAlgo", "inHiCut", "inLoCut", "eqHiCut", "eqLoCut" };

juce::String toJuceString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const mgl::ParameterSpec& spec,
                                                           const juce::StringArray& hallPresetNames)
{
    const juce::ParameterID id { toJuceString (spec.id), 1 };
    const auto name = toJuceString (spec.name);

    switch (spec.kind)
    {
        case mgl::ParameterKind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, name, hallPresetNames, (int) spec.defaultValue);

        case mgl::ParameterKind::integer:
            return std::make_unique<juce::AudioParameterInt> (id, name, (int) spec.start, (int) spec.end,
                                                              (int) spec.defaultValue);

        case mgl::ParameterKind::floating:
            break;
    }

    return std::make_unique<juce::AudioParameterFloat> (id, name, juce::NormalisableRange<float> (spec.start, spec.end),
                                                        spec.defaultValue);
}
} // namespace

MorrowglassHallAudioProcessor::MorrowglassHallAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout()),
      engineParams (lookUpEngineParameters())
{
    for (auto* id : callbackParameterIds)
        apvts.addParameterListener (id, this);
}

MorrowglassHallAudioProcessor::~MorrowglassHallAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout MorrowglassHallAudioProcessor::createParameterLayout()
{
    static const juce::StringArray hallPresetNames = []
    {
        juce::StringArray names;
        for (auto name : mgl::hallNames)
            names.add (toJuceString (name));
        return names;
    }();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : mgl::parameterTable)
        layout.add (makeParameter (spec, hallPresetNames));

    return layout;
}

MorrowglassHallAudioProcessor::EngineParameterHandles MorrowglassHallAudioProcessor::lookUpEngineParameters()
{
    auto raw = [this] (const char* id)
    {
        auto* value = apvts.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    EngineParameterHandles handles;
    handles.preDelay = raw ("preDelay");
    handles.decay = raw ("decay");
    handles.diffusion = raw ("diffusion");
    handles.roomSize = raw ("roomSize");
    handles.width = raw ("width");
    handles.dampingHiFreq = raw ("dampingHiFreq");
    handles.dampingLoFreq = raw ("dampingLoFreq");
    handles.dampingHiMult = raw ("dampingHiMult");
    handles.dampingLoMult = raw ("dampingLoMult");
    handles.modRate = raw ("modRate");
    handles.modDepth = raw ("modDepth");
    handles.wanderHz = raw ("wanderHz");
    handles.earlySend = raw ("earlySend");
    handles.earlyLvl = raw ("earlyLvl");
    return handles;
}

const juce::String MorrowglassHallAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

void MorrowglassHallAudioProcessor::prepareToPlay (double, int)
{
    pushParamsIntoWrapper();
}

void MorrowglassHallAudioProcessor::releaseResources()
{
    // Everything stays allocated: the host may resume playback at any time.
}

void MorrowglassHallAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    pushParamsIntoWrapper();
}

void MorrowglassHallAudioProcessor::pushParamsIntoWrapper()
{
    const auto& p = engineParams;
    auto& s = currentSettings;

    s.preDelay = p.preDelay->load (std::memory_order_relaxed);
    s.decay = p.decay->load (std::memory_order_relaxed);
    s.diffusion = p.diffusion->load (std::memory_order_relaxed) * 0.01f;
    s.roomSize = p.roomSize->load (std::memory_order_relaxed) * 0.008f + 0.2f;
    s.width = p.width->load (std::memory_order_relaxed) * 0.01f;
    s.dampingHiFreq = p.dampingHiFreq->load (std::memory_order_relaxed);
    s.dampingLoFreq = p.dampingLoFreq->load (std::memory_order_relaxed);
    s.dampingHiMult = p.dampingHiMult->load (std::memory_order_relaxed);
    s.dampingLoMult = p.dampingLoMult->load (std::memory_order_relaxed);
    s.modRate = p.modRate->load (std::memory_order_relaxed);
    s.modDepth = p.modDepth->load (std::memory_order_relaxed) * 0.01f;
    s.wanderHz = p.wanderHz->load (std::memory_order_relaxed);
    s.earlySend = p.earlySend->load (std::memory_order_relaxed);
    s.earlyLevel = p.earlyLvl->load (std::memory_order_relaxed);

    publishIfChanged (s, lastPushedSettings);
}

double MorrowglassHallAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool MorrowglassHallAudioProcessor::acceptsMidi() const { return false; }
bool MorrowglassHallAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* MorrowglassHallAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool MorrowglassHallAudioProcessor::hasEditor() const { return true; }

// The hall voicings are values of verbAlgo, not programs: hosts see a single,
// unnamed program whatever index they ask about.
int MorrowglassHallAudioProcessor::getNumPrograms() { return 1; }
int MorrowglassHallAudioProcessor::getCurrentProgram() { return 0; }
void MorrowglassHallAudioProcessor::setCurrentProgram (int) {}
const juce::String MorrowglassHallAudioProcessor::getProgramName (int) { return {}; }
void MorrowglassHallAudioProcessor::changeProgramName (int, const juce::String&) {}

void MorrowglassHallAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorrowglassHallAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

bool MorrowglassHallAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

void MorrowglassHallAudioProcessor::parameterChanged (const juce::String&, float)
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorrowglassHallAudioProcessor();
}
