#include "PluginProcessor.h"

#include "PluginEditor.h"

#include "HallPresets.h"
#include "HallValues.h"
#include "MixPasses.h"
#include "ParameterText.h"
#include "Parameters.h"
#include "PresetFile.h"
#include "SampleSanitiser.h"
#include "StateBlock.h"
#include "WetStagesPass.h"

#include <cmath>

static_assert (std::string_view (JucePlugin_Name) == mgl::presets::productName
               && std::string_view (JucePlugin_VersionString) == mgl::presets::productVersion,
               "preset files name the product and version the plug-in reports");

namespace
{
// Parameters whose changes the processor must hear about at once; everything
// else is read by the audio path itself, once per block.
constexpr std::array<const char*, 5> callbackParameterIds { "verbAlgo", "inHiCut", "inLoCut", "eqHiCut", "eqLoCut" };

// -9 dB: the engines' sum carries the filtered input several times over.
constexpr float wetTrim = 0.35481339f;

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
            return std::make_unique<juce::AudioParameterChoice> (
                id, name, hallPresetNames, (int) spec.defaultValue,
                juce::AudioParameterChoiceAttributes().withAutomatable (spec.automatable));

        case mgl::ParameterKind::integer:
            return std::make_unique<juce::AudioParameterInt> (
                id, name, (int) spec.start, (int) spec.end, (int) spec.defaultValue,
                juce::AudioParameterIntAttributes().withAutomatable (spec.automatable));

        case mgl::ParameterKind::floating:
            break;
    }

    // Hosts and the editor show the value with its unit and read typed text
    // back through the same pair of functions.
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([spec] (float value, int maximumLength)
                                {
                                    const auto text = mgl::formatParameterValue (spec, value);
                                    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
                                })
                                .withValueFromStringFunction ([spec] (const juce::String& text)
                                {
                                    return mgl::parseParameterText (spec, text);
                                })
                                .withAutomatable (spec.automatable);

    return std::make_unique<juce::AudioParameterFloat> (id, name, juce::NormalisableRange<float> (spec.start, spec.end),
                                                        spec.defaultValue, attributes);
}

float clampCutoff (float hz)
{
    return juce::jlimit (20.0f, 20000.0f, hz);
}

float load (const std::atomic<float>* value)
{
    return value->load (std::memory_order_relaxed);
}
} // namespace

MorrowglassHallAudioProcessor::MorrowglassHallAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout()),
      params (lookUpParameters())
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

MorrowglassHallAudioProcessor::ParameterHandles MorrowglassHallAudioProcessor::lookUpParameters()
{
    auto raw = [this] (const char* id)
    {
        auto* value = apvts.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    ParameterHandles h;
    h.preDelay = raw ("preDelay");
    h.decay = raw ("decay");
    h.diffusion = raw ("diffusion");
    h.roomSize = raw ("roomSize");
    h.width = raw ("width");
    h.dampingHiFreq = raw ("dampingHiFreq");
    h.dampingLoFreq = raw ("dampingLoFreq");
    h.dampingHiMult = raw ("dampingHiMult");
    h.dampingLoMult = raw ("dampingLoMult");
    h.modRate = raw ("modRate");
    h.modDepth = raw ("modDepth");
    h.wanderHz = raw ("wanderHz");
    h.earlySend = raw ("earlySend");
    h.earlyLvl = raw ("earlyLvl");
    h.inputGain = raw ("inputGain");
    h.outputGain = raw ("outputGain");
    h.mix = raw ("mix");
    h.focusStrength = raw ("focusStrength");
    h.focusRecovery = raw ("focusRecovery");
    h.colorAir = raw ("colorAir");
    h.colorWarmth = raw ("colorWarmth");
    h.inHiCut = raw ("inHiCut");
    h.inLoCut = raw ("inLoCut");
    h.eqHiCut = raw ("eqHiCut");
    h.eqLoCut = raw ("eqLoCut");
    return h;
}

const juce::String MorrowglassHallAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

//==============================================================================
void MorrowglassHallAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The designs below run in the mode processBlock runs in, and the host's
    // thread gets its own floating-point mode back when they are done.
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = getTotalNumOutputChannels();

    focusDucker.prepare (sampleRate, numChannels);
    airEQ.prepare (sampleRate, numChannels);
    warmth.prepare (sampleRate, numChannels, samplesPerBlock);

    currentSampleRate = sampleRate;
    prepareEngines ((float) sampleRate);

    inHiCutFilter.prepare (sampleRate, numChannels, samplesPerBlock);
    inLoCutFilter.prepare (sampleRate, numChannels, samplesPerBlock);
    eqHiCutFilter.prepare (sampleRate, numChannels, samplesPerBlock);
    eqLoCutFilter.prepare (sampleRate, numChannels, samplesPerBlock);
    inHiCutFilter.setTargetCutoff (clampCutoff (load (params.inHiCut)));
    inLoCutFilter.setTargetCutoff (clampCutoff (load (params.inLoCut)));
    eqHiCutFilter.setTargetCutoff (clampCutoff (load (params.eqHiCut)));
    eqLoCutFilter.setTargetCutoff (clampCutoff (load (params.eqLoCut)));

    wetBuffer.setSize (numChannels, samplesPerBlock);
    reverbInBuffer.setSize (numChannels, samplesPerBlock);
    preparedBlockSize = samplesPerBlock;

    pushParamsIntoWrapper();
}

void MorrowglassHallAudioProcessor::prepareEngines (float sampleRate)
{
    // Every line the engines can need at this rate is allocated here, on the
    // preparing thread: whatever room, hall, pre-delay or wander the host
    // automates later, the audio thread only rearranges lines within it. The
    // current settings are applied here too, so the first block starts
    // configured instead of resizing the engines itself.
    enginesReady = false;
    enginesConfigured = false;

    settingsPace.prepare (sampleRate);

    try
    {
        earlyReflections.setSampleRate (sampleRate);
        lateReverb.setSampleRate (sampleRate);
        reserveEngineLines();

        pushParamsIntoWrapper();
        applySettings();
        enginesReady = true;
    }
    catch (const std::bad_alloc&)
    {
        // The engine reported it. Until a later preparation succeeds the wet
        // path stays silent: the audio thread never allocates to catch up.
    }

    // A preparation starts afresh (hosts prepare again before an offline
    // render): nothing played before may be heard after it. The early
    // engine's mute leaves its output filters ringing, which suits a room
    // change but not a new start, so it is cleared in full.
    earlyReflections.clear();
    lateReverb.mute();
    settingsPace.restart();
}

void MorrowglassHallAudioProcessor::reserveEngineLines()
{
    const auto largest = roomFactorsFor (roomScaleFor (apvts.getParameterRange ("roomSize").end));
    earlyReflections.reserveRoom (largest.early);
    lateReverb.reserveRoom (largest.late);

    // Automating the pre-delay or the wander time resizes those lines on
    // the audio thread; with room for the longest settings they are
    // rearranged in place rather than reallocated.
    lateReverb.reservePreDelay (apvts.getParameterRange ("preDelay").end);
    lateReverb.reserveWander (apvts.getParameterRange ("wanderHz").end);
}

void MorrowglassHallAudioProcessor::releaseResources()
{
    // Everything stays allocated: the host may resume playback at any time.
}

void MorrowglassHallAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Without preparation there are no filters or oversampler to run.
    if (preparedBlockSize <= 0)
        return;

    // A mono input arrives on channel 0 only; both sides of the reverb and of
    // the dry signal should hear it.
    if (getMainBusNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    const auto numSamples = buffer.getNumSamples();
    if (numSamples <= preparedBlockSize)
    {
        processSubBlock (buffer);
        return;
    }

    // A host that sends more than it announced gets the block in pieces the
    // oversampler was sized for.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processPiece (buffer, start, juce::jmin (preparedBlockSize, numSamples - start));
}

void MorrowglassHallAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), startSample, numSamples);
    processSubBlock (piece);
}

void MorrowglassHallAudioProcessor::processSubBlock (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // A NaN, an infinity or an absurd finite value from upstream is silence
    // to everything below, the dry path included. Refused before the gain,
    // what passes stays below 2^20 x the largest gain: nothing after can
    // overflow on it.
    samplesanitiser::silenceRefusedInput (buffer);

    buffer.applyGain (inputGain (load (params.inputGain)));

    wetBuffer.setSize (numChannels, numSamples, false, false, true);
    // The engines write every sample of a stereo wet path; anything they do
    // not write (no engines, more channels) is silence. Clearing only then
    // spares a pass over the buffer per block.
    if (! (enginesReady && numChannels == 2))
        wetBuffer.clear();
    // The engines' input starts as a copy of the input: channel by channel
    // with the framework's vector copy (makeCopyOf converts one sample at a
    // time, about 8 instructions per frame).
    reverbInBuffer.setSize (numChannels, numSamples, false, false, true);
    if (buffer.hasBeenCleared())
        reverbInBuffer.clear();
    else
        for (int c = 0; c < numChannels; ++c)
            reverbInBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    pushParamsIntoWrapper();

    inLoCutFilter.processBlockThen (inHiCutFilter, reverbInBuffer);

    // The engines never see a non-finite value, even from an overflow in the
    // filters above: their lines would hold it for a whole pass.
    samplesanitiser::silenceNonFinite (reverbInBuffer);

    if (enginesReady)
    {
        juce::ScopedNoDenormals engineNoDenormals;

        try
        {
            // Allocation-free: every size a setting can ask for was reserved
            // when the processor was prepared.
            if (currentSettings.version != appliedSettings.version
                || settingsPace.heldChangeIsDue (currentSettings, appliedSettings))
                applySettings();
        }
        catch (const std::bad_alloc&)
        {
            // Only reachable if a size escaped the reservation; the wet path
            // then stays silent until the next preparation rather than
            // allocating here again.
            enginesReady = false;
            wetBuffer.clear();
        }

        if (enginesReady)
            runEngines (numSamples);

        settingsPace.elapse (numSamples);
    }

    focusDucker.setParameters (load (params.focusStrength), load (params.focusRecovery));
    airEQ.setGainDb (12.0f * juce::jlimit (0.0f, 100.0f, load (params.colorAir)) / 100.0f);

    // Cut filters, ducker and air shelf: in one pass where none of them
    // glides, else one after the other.
    if (! wetstages::runInOnePass (eqLoCutFilter, eqHiCutFilter, focusDucker, airEQ, wetBuffer, buffer))
    {
        eqLoCutFilter.processBlockThen (eqHiCutFilter, wetBuffer);
        focusDucker.processBlock (wetBuffer, buffer);
        airEQ.processBlock (wetBuffer);
    }

    warmth.setDrive (load (params.colorWarmth));
    warmth.processBlock (wetBuffer);

    const auto m = load (params.mix) * 0.01f;
    const auto gOut = outputGain (load (params.outputGain));

    // out = (dry x (1 - m) + wet x m) x gOut.
    for (int c = 0; c < numChannels; ++c)
        mixpasses::blend (buffer.getWritePointer (c), 1.0f - m, wetBuffer.getReadPointer (c), m, gOut, numSamples);

    // Whatever happened above, the host never receives a NaN or an infinity.
    samplesanitiser::silenceNonFinite (buffer);
}

void MorrowglassHallAudioProcessor::runEngines (int numSamples)
{
    const auto [earlySend, dryLevel, earlyLevel, lateLevel] = mixLevels;

    for (int offset = 0; offset < numSamples; offset += engineChunkSize)
    {
        const auto k = juce::jmin (engineChunkSize, numSamples - offset);
        const auto* inL = reverbInBuffer.getReadPointer (0, offset);
        const auto* inR = reverbInBuffer.getReadPointer (1, offset);

        earlyReflections.processreplace (inL, inR, erOutL.data(), erOutR.data(), k);

        // Without a tap pattern (after a failed allocation) the early engine
        // writes nothing; its output is silence, not last chunk's data.
        if (! earlyReflections.hasPattern())
        {
            std::fill_n (erOutL.begin(), k, 0.0f);
            std::fill_n (erOutR.begin(), k, 0.0f);
        }

        // lateIn = erOut x early send + in.
        mixpasses::multiplyAdd (lateInL.data(), erOutL.data(), earlySend, inL, k);
        mixpasses::multiplyAdd (lateInR.data(), erOutR.data(), earlySend, inR, k);

        lateReverb.processreplace (lateInL.data(), lateInR.data(), lateOutL.data(), lateOutR.data(), k);

        auto* wetL = wetBuffer.getWritePointer (0, offset);
        auto* wetR = wetBuffer.getWritePointer (1, offset);

        // wet = (in x dry level + erOut x early level + lateOut x late
        // level) x the wet trim, summed left to right. Without the engines
        // the wet path stays the silence it was cleared to.
        mixpasses::threeWaySum (wetL, inL, dryLevel, erOutL.data(), earlyLevel, lateOutL.data(), lateLevel, wetTrim, k);
        mixpasses::threeWaySum (wetR, inR, dryLevel, erOutR.data(), earlyLevel, lateOutR.data(), lateLevel, wetTrim, k);
    }
}

void MorrowglassHallAudioProcessor::applySettings()
{
    // The pace decides what the engines get (decay settings held back, the
    // diffusion on its way); of that, only what moved is set again: a turned
    // decay knob designs the late reverb's shelves once, not once per
    // setter. Every setter leaves the engine as it was when given the value
    // it already has, so skipping those is exact. After a preparation
    // everything is set, because the engines then limited their stored
    // frequencies to another rate.
    const auto s = settingsPace.next (currentSettings, appliedSettings);
    const auto& was = appliedSettings;
    const auto all = ! enginesConfigured;
    const auto moved = [&] (float ReverbSettings::*field) { return all || ! sameBits (s.*field, was.*field); };

    mixLevels = { juce::jlimit (0.0f, 1.0f, s.earlySend), juce::jlimit (0.0f, 1.0f, s.dryLevel),
                  juce::jlimit (0.0f, 1.0f, s.earlyLevel), juce::jlimit (0.0f, 1.0f, s.lateLevel) };

    resizeEnginesForRoom (s.roomSize);

    if (moved (&ReverbSettings::width))
    {
        earlyReflections.setwidth (s.width);
        lateReverb.setwidth (s.width);
    }
    if (moved (&ReverbSettings::preDelay))
        lateReverb.setPreDelay (juce::jmax (s.preDelay, 0.1f));

    const auto decay = juce::jlimit (0.1f, 20.0f, s.decay);
    const auto shapeMoved = moved (&ReverbSettings::dampingLoFreq) || moved (&ReverbSettings::dampingLoMult)
                            || moved (&ReverbSettings::dampingHiFreq) || moved (&ReverbSettings::dampingHiMult);
    if (shapeMoved)
        lateReverb.setDecayShape (decay, s.dampingLoFreq, s.dampingLoMult, s.dampingHiFreq, s.dampingHiMult);
    else if (moved (&ReverbSettings::decay))
        lateReverb.setrt60 (decay);

    if (moved (&ReverbSettings::diffusion))
    {
        lateReverb.setidiffusion1 (s.diffusion);
        lateReverb.setdiffusion (s.diffusion);
    }
    if (moved (&ReverbSettings::modRate))
        lateReverb.setmodrate (s.modRate);
    if (moved (&ReverbSettings::wanderHz))
        lateReverb.setwander (s.wanderHz);
    if (moved (&ReverbSettings::modDepth))
        lateReverb.setmoddepth (s.modDepth);

    appliedSettings = s;
    enginesConfigured = true;
}

void MorrowglassHallAudioProcessor::resizeEnginesForRoom (float roomScale)
{
    // Resizing clears every line, so it must not happen when another setting
    // moved: turning decay would otherwise cut the tail off block after block.
    const auto factors = roomFactorsFor (roomScale);

    if (factors.early != earlyReflections.getRSFactor())
        earlyReflections.setRSFactor (factors.early);

    if (factors.late != lateReverb.getRSFactor())
        lateReverb.setRSFactor (factors.late);
}

float MorrowglassHallAudioProcessor::roomScaleFor (float roomSizeParameter)
{
    return roomSizeParameter * 0.008f + 0.2f;
}

MorrowglassHallAudioProcessor::RoomFactors MorrowglassHallAudioProcessor::roomFactorsFor (float roomScale)
{
    return { roomScale * 0.9f + 0.1f, roomScale * 0.79f + 0.01f };
}

void MorrowglassHallAudioProcessor::pushParamsIntoWrapper()
{
    auto& s = currentSettings;

    s.preDelay = load (params.preDelay);
    s.decay = load (params.decay);
    s.diffusion = load (params.diffusion) * 0.01f;
    s.roomSize = roomScaleFor (load (params.roomSize));
    s.width = load (params.width) * 0.01f;
    s.dampingHiFreq = load (params.dampingHiFreq);
    s.dampingLoFreq = load (params.dampingLoFreq);
    s.dampingHiMult = load (params.dampingHiMult);
    s.dampingLoMult = load (params.dampingLoMult);
    s.modRate = load (params.modRate);
    s.modDepth = load (params.modDepth) * 0.01f;
    s.wanderHz = load (params.wanderHz);
    s.earlySend = load (params.earlySend);
    s.earlyLevel = load (params.earlyLvl);

    // A hall choice configures the engine afresh even when every parameter
    // already held the hall's values.
    if (presetPending.exchange (false))
        s.version += 1;

    publishIfChanged (s, lastPushedSettings);
}

//==============================================================================
double MorrowglassHallAudioProcessor::getTailLengthSeconds() const
{
    // How long the output can keep sounding once the input stops: the
    // pre-delay, the span of the early pattern at the current room size, and
    // the slowest band of the late reverb falling by 140 dB, plus headroom for
    // everything that can lift the wet signal above the input's level.
    const auto earlySpan = 0.0817 * roomFactorsFor (roomScaleFor (load (params.roomSize))).early + 0.01;
    const auto preDelay = juce::jmax (load (params.preDelay), 0.1f) / 1000.0;

    const auto decay = (double) juce::jlimit (0.1f, 20.0f, load (params.decay));
    const auto slowestBand = juce::jmax (1.0f, load (params.dampingLoMult), load (params.dampingHiMult));

    const auto headroomDb = 30.0 + juce::jmax (0.0f, load (params.inputGain)) + juce::jmax (0.0f, load (params.outputGain))
                            + 12.0 * juce::jlimit (0.0f, 100.0f, load (params.colorAir)) / 100.0
                            + 12.0 * juce::jlimit (0.0f, 100.0f, load (params.colorWarmth)) / 100.0;

    return preDelay + earlySpan + decay * slowestBand * (140.0 + headroomDb) / 60.0;
}

bool MorrowglassHallAudioProcessor::acceptsMidi() const { return false; }
bool MorrowglassHallAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* MorrowglassHallAudioProcessor::createEditor()
{
    return new MorrowglassHallAudioProcessorEditor (*this, apvts);
}

bool MorrowglassHallAudioProcessor::hasEditor() const { return true; }

// The hall voicings are values of verbAlgo, not programs: hosts see a single
// program whatever index they ask about. It has a name because hosts and
// validators list programs by name, and an empty entry reads as a fault.
int MorrowglassHallAudioProcessor::getNumPrograms() { return 1; }
int MorrowglassHallAudioProcessor::getCurrentProgram() { return 0; }
void MorrowglassHallAudioProcessor::setCurrentProgram (int) {}
const juce::String MorrowglassHallAudioProcessor::getProgramName (int) { return "Default"; }
void MorrowglassHallAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void MorrowglassHallAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    presetSession.writeState (state);
    state.removeProperty (mgl::state::editorWidthAttribute, nullptr);

    if (const auto width = editorWidth.load(); width > 0)
        state.setProperty (mgl::state::editorWidthAttribute, width, nullptr);

    mgl::state::write (state, destData);
}

void MorrowglassHallAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = mgl::state::read (data, sizeInBytes);
    if (xml == nullptr)
        return;

    mgl::state::replaceNaNValues (*xml);

    // The editor's size is the instance's, not a parameter: it stays out of
    // the parameter tree. A state without one (saved before editors were
    // resizable) leaves the editor to open at the user's default size.
    editorWidth = mgl::editorsize::widthFrom (xml->getDoubleAttribute (mgl::state::editorWidthAttribute));
    xml->removeAttribute (mgl::state::editorWidthAttribute);

    auto tree = juce::ValueTree::fromXml (*xml);
    presetSession.takeStateFrom (tree);
    keepValuesMissingFrom (tree);

    // The parameters are restored one by one in the stored order; a verbAlgo
    // among them must not load its hall over values restored before it.
    restoringState = true;
    apvts.replaceState (tree);
    restoringState = false;

    // Undoing past a restored project or host preset would mix two sessions.
    editHistory.forget();
    presetSession.stateRestored();
}

void MorrowglassHallAudioProcessor::keepValuesMissingFrom (juce::ValueTree& tree)
{
    // A restore is not a reset: the framework would give a parameter without
    // a child its default, so such parameters get a child with their current
    // value, after the restored ones.
    for (auto* p : getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        if (! tree.getChildWithProperty ("id", id).isValid())
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", apvts.getRawParameterValue (id)->load(), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}

bool MorrowglassHallAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    return input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono();
}

//==============================================================================
void MorrowglassHallAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // A change another thread makes meanwhile still sets its target.
    const auto applyingHall = hallWriter.load() == std::this_thread::get_id();

    if (parameterID == "verbAlgo")
        applyHallPreset (newValue);
    else if (parameterID == "inHiCut" && ! applyingHall)
        inHiCutFilter.setTargetCutoff (clampCutoff (newValue));
    else if (parameterID == "inLoCut" && ! applyingHall)
        inLoCutFilter.setTargetCutoff (clampCutoff (newValue));
    else if (parameterID == "eqHiCut")
        eqHiCutFilter.setTargetCutoff (clampCutoff (newValue));
    else if (parameterID == "eqLoCut")
        eqLoCutFilter.setTargetCutoff (clampCutoff (newValue));
}

void MorrowglassHallAudioProcessor::applyHallPreset (float newValue)
{
    if (restoringState)
        return;

    const auto index = static_cast<int> (newValue);
    if (index < 0 || static_cast<size_t> (index) >= mgl::HallPresets.size())
        return;

    const auto& values = mgl::HallPresets[(size_t) index].values;
    using F = mgl::PresetField;

    auto set = [this] (const char* id, float value)
    {
        if (auto* p = apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    set ("preDelay", values[F::preDelayMs]);
    set ("decay", values[F::decaySeconds]);
    set ("diffusion", values[F::diffusionFraction] * 100.0f);
    set ("roomSize", values[F::roomFraction] * 100.0f);
    set ("width", 100.0f);
    set ("dampingHiMult", values[F::dampingHiMultiplier]);
    set ("dampingLoMult", values[F::dampingLoMultiplier]);
    set ("dampingHiFreq", values[F::dampingHiHz]);
    set ("dampingLoFreq", values[F::dampingLoHz]);
    // The input cuts glide to the hall's own values, not to the parameters'
    // values after their round trip through the normalised range; their
    // listener calls are passed over so that each target is set once.
    hallWriter = std::this_thread::get_id();
    set ("inHiCut", values[F::inHiCutHz]);
    set ("inLoCut", values[F::inLoCutHz]);
    hallWriter = std::thread::id();
    inHiCutFilter.setTargetCutoff (clampCutoff (values[F::inHiCutHz]));
    inLoCutFilter.setTargetCutoff (clampCutoff (values[F::inLoCutHz]));
    set ("eqHiCut", values[F::eqHiCutHz]);
    set ("eqLoCut", values[F::eqLoCutHz]);
    set ("earlySend", values[F::earlySendLevel]);
    set ("earlyLvl", values[F::earlyLevel]);
    set ("modRate", values[F::modRateHz]);
    set ("modDepth", values[F::modDepthFraction] * 100.0f);
    set ("wanderHz", values[F::wanderMs]);

    // The next push on the audio thread publishes a new version even if the
    // parameters already held these values. The hall's raw values need not be
    // written into the snapshot here: that push recomputes every field from the
    // parameters before the engine sees them.
    presetPending = true;
}

void MorrowglassHallAudioProcessor::chooseHall (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) mgl::hallNames.size()))
        return;

    // Gestures around the hall and the values it writes, so a host records
    // the choice as one edit.
    mgl::ParameterMask written;
    written.set ((size_t) mgl::parameterIndex ("verbAlgo"));
    for (const auto& value : mgl::hallParameterValues (index))
        written.set ((size_t) mgl::parameterIndex (value.id));

    editHistory.perform ([this, index, written]
    {
        const ScopedGestures gestures (parameterSet, written);
        auto& algo = *apvts.getParameter ("verbAlgo");

        if ((int) algo.convertFrom0to1 (algo.getValue()) != index)
            algo.setValueNotifyingHost (algo.convertTo0to1 ((float) index));
        else
            applyHallPreset ((float) index);
    });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorrowglassHallAudioProcessor();
}
