#pragma once

// A processor with its editor open, as a host has them, and helpers to drive
// the editor the way a user or a host would.
#include "../support/ScopedConfigHome.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <memory>

namespace juce
{
// The framework's own message pump step (the modules are built without modal
// loops, so runDispatchLoopUntil is not available).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
// Delivers posted messages for a while, as the host's message loop would.
inline void pumpMessages (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Counts what a host hears about one parameter.
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    explicit ParameterWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++valueChanges; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureBegins : gestureEnds); }

    juce::AudioProcessorParameter& parameter;
    int valueChanges = 0;
    int gestureBegins = 0;
    int gestureEnds = 0;
};

struct OpenEditor
{
    OpenEditor() { open(); }
    explicit OpenEditor (int storedDefaultWidth)
    {
        settings.storeDefaultWidth (juce::String (storedDefaultWidth));
        open();
    }

    void open() { editor = std::make_unique<MorrowglassHallAudioProcessorEditor> (processor, processor.getParameterTree()); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getParameterTree().getParameter (id); }
    float value (const char* id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }

    void setValue (const char* id, float v)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }

    // First, so the editor never sees the settings of whoever runs the tests.
    testsupport::ScopedConfigHome settings;
    MorrowglassHallAudioProcessor processor;
    std::unique_ptr<MorrowglassHallAudioProcessorEditor> editor;
};

// A mouse event at a point of a component, as the mouse delivers it.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 int clicks = 1, juce::Time now = juce::Time::getCurrentTime())
{
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &component, &component, now, position, now, clicks, false };
}
} // namespace editortest
