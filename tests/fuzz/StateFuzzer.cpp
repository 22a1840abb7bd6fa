// libFuzzer target: state blocks from damaged or hostile project files must
// never crash the plug-in, hang it or leave a parameter outside its range;
// nor may preset files from other machines, read by the same bytes.
#include "PluginProcessor.h"
#include "PresetFile.h"

#include <cstdlib>

namespace
{
// Created once and never destroyed: the framework's shutdown and the
// processor's destruction would otherwise race at process exit.
MorrowglassHallAudioProcessor& processor()
{
    static auto* juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new MorrowglassHallAudioProcessor();
    juce::ignoreUnused (juceRuntime);
    return *instance;
}

void checkRanges (MorrowglassHallAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = p.getParameterTree().getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! (value >= range.start && value <= range.end))
            std::abort();
    }
}

void checkPresetFile (const uint8_t* data, size_t size)
{
    mgl::presets::Preset preset;
    if (mgl::presets::parse (juce::MemoryBlock (data, size), preset).failed())
        return;

    for (size_t i = 0; i < preset.values.size(); ++i)
        if (! (preset.values[i] >= mgl::parameterTable[i].start && preset.values[i] <= mgl::parameterTable[i].end))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkPresetFile (data, size);

    auto& p = processor();
    p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    checkRanges (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    checkRanges (p);
    return 0;
}
