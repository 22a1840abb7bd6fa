#pragma once

#include "AudioFileReader.h"
#include "OutputFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Offline rendering through the hosted bundle: the settings a user asks for,
// the input, the blocks a host would send and the reverb's tail. Input and
// output stream block by block (AudioFileReader.h, OutputFiles.h), so a render
// of any length holds about as much memory as a short one.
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
    std::vector<ParameterSetting> preset;   // then a preset's values, its hall first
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

// A text of the plug-in's tables (a parameter ID, a hall's name) as the
// framework's string.
juce::String toJuceString (std::string_view text);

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
// state, preset, hall, then the values, each delivered by an empty block
// before the next (deliverQueuedChanges). An LV2 plug-in takes parameter changes only
// when it runs, so an LV2 instance must be prepared.
juce::Result applySettings (juce::AudioPluginInstance& instance, const RenderSettings& settings);

using ProgressCallback = std::function<void (double fractionDone)>;

// Where a render's output goes, block by block and in order: the next
// `count` frames are the first two channels of `block` from `start`.
using OutputWriter = std::function<juce::Result (const juce::AudioBuffer<float>& block, int start, int count)>;

// What a render reports besides the audio it wrote.
struct StreamedRender
{
    juce::MemoryBlock state; // the plug-in's state block after the settings were applied
    bool tailCapped = false; // the tail was cut at tailCapSeconds
    juce::int64 length = 0;  // frames written
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    juce::String fault; // what makes the output unusable (OutputFaults.h), or empty
};

// Feeds the input (one or two channels, read block by block) followed by
// silence through an instance that is prepared and has its settings, in
// blocks of `blockSize`, until the output stays below tailFloorDb after the
// input has ended. The output ends at the last sample at or above that floor,
// or with the input. Only the output of the last half second, while it is not
// yet known whether the tail goes on, waits in memory: what the render holds
// does not grow with the input.
juce::Result processWithTail (juce::AudioPluginInstance& instance, juce::AudioFormatReader& input, int blockSize,
                              const OutputWriter& output, StreamedRender& result, const ProgressCallback& progress = {});

// Loads the bundle (VST3 or LV2) at the input's rate, chooses the bus layout
// for its channel count, applies the settings, prepares, processes the
// pre-roll (in whole blocks) and renders.
juce::Result render (const juce::File& bundle, juce::AudioFormatReader& input, const RenderSettings& settings,
                     const OutputWriter& output, StreamedRender& result, const ProgressCallback& progress = {});

// An input held in memory, read as a file is; the buffer must outlive it.
std::unique_ptr<juce::AudioFormatReader> createBufferReader (const juce::AudioBuffer<float>& audio, double sampleRate);

// An output kept in memory, for outputs whose length is bounded (an impulse
// response ends with its tail).
class OutputCollector
{
public:
    juce::Result add (const juce::AudioBuffer<float>& block, int start, int count);

    // The stereo output, as long as what was added.
    juce::AudioBuffer<float> take();

private:
    juce::AudioBuffer<float> audio { 2, 0 };
    int length = 0;
};

struct RenderResult
{
    juce::AudioBuffer<float> audio; // always stereo
    juce::MemoryBlock state;        // the plug-in's state block after the settings were applied
    bool tailCapped = false;        // the tail was cut at tailCapSeconds
};

// The same render of an input in memory, with its output in memory.
juce::Result render (const juce::File& bundle, const juce::AudioBuffer<float>& input, double sampleRate,
                     const RenderSettings& settings, RenderResult& result, const ProgressCallback& progress = {});

// A buffer holding a single full-scale sample on both channels.
juce::AudioBuffer<float> unitImpulse();

// The installed bundle: ~/.vst3, then the system-wide VST3 folders.
juce::File findInstalledBundle();
} // namespace morrowglass
