#pragma once

#include "OutputFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <vector>

// Offline rendering through the hosted bundle: the settings a user asks for,
// the input file, the blocks a host would send and the reverb's tail. The
// outputs are written through OutputFiles.h.
namespace morrowglass
{
// One --set value, already checked against the parameter table.
struct ParameterSetting
{
    int tableIndex = -1; // row of mgl::parameterTable, which is also the host's parameter index
    float value = 0.0f;  // in the parameter's own unit
};

struct RenderSettings
{
    std::optional<juce::MemoryBlock> state; // plug-in state block to load first
    int hall = -1;                          // then this hall (-1: keep the instance's)
    std::vector<ParameterSetting> values;   // then these, in the order given
    int blockSize = 512;
    double preRollSeconds = 0.0; // silence processed and discarded before the input
};

// Long enough for every glide the plug-in starts when it is prepared (its
// filters' cutoffs, its gains) to reach its target.
constexpr double settlingSeconds = 0.1;

constexpr int maxBlockSize = 65536;
constexpr double tailCapSeconds = 30.0;
constexpr float tailFloorDb = -90.0f;

// A hall by name (any letter case) or by index.
juce::Result parseHall (const juce::String& text, int& index);

// A parameter value as the tool prints it: the shortest decimal text that
// reads back as exactly `value`.
juce::String formatValue (float value);

// "id=value" with one of our 38 string IDs and a value inside its range.
juce::Result parseSetting (const juce::String& text, ParameterSetting& setting);

// The plain value of a parameter as the host's normalised 0...1 value.
float normalisedValue (const ParameterSetting& setting);

// Applies the settings to an instance that has not started processing:
// state, hall, then the values, each delivered by an empty block before the
// next (deliverQueuedChanges). An LV2 plug-in takes parameter changes only
// when it runs, so an LV2 instance must be prepared.
juce::Result applySettings (juce::AudioPluginInstance& instance, const RenderSettings& settings);

// Reads a mono or stereo WAV or AIFF file into `audio`. A file cut short (its
// header announces more audio than it holds) reads with silence in place of
// the missing frames, whose number goes to `framesMissing`.
juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate,
                            juce::int64* framesMissing = nullptr);

using ProgressCallback = std::function<void (double fractionDone)>;

struct RenderResult
{
    juce::AudioBuffer<float> audio; // always stereo
    juce::MemoryBlock state;        // the plug-in's state block after the settings were applied
    bool tailCapped = false;        // the tail was cut at tailCapSeconds
};

// Feeds `input` (one or two channels) followed by silence through an instance
// that is prepared and has its settings, in blocks of `blockSize`, until the
// output stays below tailFloorDb after the input has ended. The result ends at
// the last sample at or above that floor, or with the input.
juce::AudioBuffer<float> processWithTail (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                          double sampleRate, int blockSize, bool& tailCapped,
                                          const ProgressCallback& progress = {});

// Loads the bundle (VST3 or LV2) at the input's rate, chooses the bus layout
// for its channel count, applies the settings, prepares, processes the
// pre-roll (in whole blocks) and renders.
juce::Result render (const juce::File& bundle, const juce::AudioBuffer<float>& input, double sampleRate,
                     const RenderSettings& settings, RenderResult& result, const ProgressCallback& progress = {});

// A buffer holding a single full-scale sample on both channels.
juce::AudioBuffer<float> unitImpulse();

// The installed bundle: ~/.vst3, then the system-wide VST3 folders.
juce::File findInstalledBundle();
} // namespace morrowglass
