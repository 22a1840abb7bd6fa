#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morrowglass
{
// Delivers the host's pending messages for a while. The plug-in's editor
// (its timers, repaints and X events) runs on this loop as well.
void pumpMessageLoop (int milliseconds);

// Opens the hosted plug-in's editor on screen, lets it paint and grabs what
// the screen shows. Needs an X display with 24-bit colour (xvfb-run works).
// On failure the image is invalid and error says why.
struct EditorGrab
{
    juce::Image image;
    juce::String error;
};

class OpenHostedEditor
{
public:
    // The window's top-left corner goes to topLeft on the screen.
    explicit OpenHostedEditor (juce::AudioPluginInstance&, juce::Point<int> topLeft = {});
    ~OpenHostedEditor();

    bool isOpen() const noexcept { return editor != nullptr; }

    // Lets the editor settle for settleMs of message loop, then grabs it.
    EditorGrab grab (int settleMs = 1000);

    // Rests the mouse pointer on a point of the editor, as a user hovering a
    // control does. Returns an empty string, or what failed.
    juce::String hover (juce::Point<int> position);

    // One notch of the mouse wheel where the pointer rests.
    juce::String turnWheel (bool up);

    // A left click on a point of the editor.
    juce::String click (juce::Point<int> position);

    // A chord on the keyboard (X keysym names, e.g. "Control_L", "z"); the
    // editor receives it once it has the keyboard focus, as after a click.
    juce::String pressKeys (const juce::StringArray& keysyms);

private:
    juce::AudioPluginInstance& instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace morrowglass
