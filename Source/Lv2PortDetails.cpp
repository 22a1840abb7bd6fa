// What an LV2 host learns about the plug-in's control ports beyond what the
// framework's parameter interface tells the LV2 wrapper: the unit of each
// port, a logarithmic scale for ranges that span decades, and the halls as
// presets of port values, which a host applies to its own controls.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_plugin_client/LV2/juce_LV2PortDetails.h>

#include "Parameters.h"

#include <set>

namespace
{
juce::String toJuceString (std::string_view text) { return juce::String (text.data(), text.size()); }

const mgl::ParameterSpec* findSpec (const juce::AudioProcessorParameter& param)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&param))
    {
        const auto index = mgl::parameterIndex (withId->getParameterID().toStdString());
        if (index >= 0)
            return &mgl::parameterTable[(size_t) index];
    }

    return nullptr;
}

juce::String lv2Unit (mgl::ValueUnit unit)
{
    const juce::String units ("http://lv2plug.in/ns/extensions/units#");

    switch (unit)
    {
        case mgl::ValueUnit::percent:      return units + "pc";
        case mgl::ValueUnit::milliseconds: return units + "ms";
        case mgl::ValueUnit::seconds:      return units + "s";
        case mgl::ValueUnit::hertz:        return units + "hz";
        case mgl::ValueUnit::decibels:     return units + "db";
        case mgl::ValueUnit::factor:       return units + "coef";
        case mgl::ValueUnit::none:         break;
    }

    return {};
}

// Frequencies and times over a decade or more are heard, and set, in ratios.
bool isLogarithmic (const mgl::ParameterSpec& spec)
{
    const auto isFrequencyOrTime = spec.unit == mgl::ValueUnit::hertz || spec.unit == mgl::ValueUnit::seconds
                                   || spec.unit == mgl::ValueUnit::milliseconds;
    return isFrequencyOrTime && spec.start > 0.0f && spec.end >= 10.0f * spec.start;
}

float plainValue (const juce::AudioProcessorParameter& param)
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&param))
        return ranged->convertFrom0to1 (ranged->getValue());

    return param.getValue();
}

// Records which parameters a change touches, whether or not their values move.
struct TouchedParameters : juce::AudioProcessorParameter::Listener
{
    explicit TouchedParameters (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~TouchedParameters() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { indices.insert (index); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    std::set<int> indices;
};
} // namespace

namespace juce::lv2_client
{
LV2PortDetails getLV2PortDetails (const AudioProcessorParameter& param)
{
    if (const auto* spec = findSpec (param))
        return { lv2Unit (spec->unit), isLogarithmic (*spec) };

    return {};
}

// Each hall as the hall selector's value and the values that choosing it
// writes into the other controls; the ones it leaves alone (mix, gains,
// colour) are not part of it, as when the hall is chosen on the plug-in.
std::vector<LV2Preset> getLV2Presets (AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    const auto hallIndex = mgl::parameterIndex ("verbAlgo");
    auto* hall = parameters[hallIndex];
    if (hall == nullptr)
        return {};

    MemoryBlock stateBefore;
    processor.getStateInformation (stateBefore);

    const auto lastHall = (float) (mgl::hallNames.size() - 1);
    std::vector<LV2Preset> presets;

    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
    {
        // The hall loads when the selector moves: it first moves elsewhere.
        hall->setValueNotifyingHost (i == 0 ? 1.0f / lastHall : 0.0f);

        TouchedParameters touched (processor);
        hall->setValueNotifyingHost ((float) i / lastHall);

        LV2Preset preset { toJuceString (mgl::hallNames[i]), {} };
        for (const auto index : touched.indices)
            if (parameters[index]->isAutomatable())
                preset.values.emplace_back (index, plainValue (*parameters[index]));

        presets.push_back (std::move (preset));
    }

    processor.setStateInformation (stateBefore.getData(), (int) stateBefore.getSize());
    return presets;
}
} // namespace juce::lv2_client
