#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace morrowglass
{
// Delivers the host's pending messages for a while. The plug-in's editor
// (its timers, repaints and X events) runs on this loop as well.
void pumpMessageLoop (int milliseconds);

// Opens the hosted plug-in's editor on screen, lets it paint and grabs what
// it shows, all of it even where the window reaches past the screen. Needs an
// X display with 24-bit colour (xvfb-run works). On failure the image is
// invalid and error says why.
struct EditorGrab
{
    juce::Image image;
    juce::String error;
};

class OffscreenContent;

class OpenHostedEditor
{
public:
    // The window's top-left corner goes to topLeft on the screen. A scale
    // other than 1 is the content scale a host passes on a high-density
    // screen (VST3's IPlugViewContentScaleSupport).
    explicit OpenHostedEditor (juce::AudioPluginInstance&, juce::Point<int> topLeft = {}, float contentScale = 1.0f);
    ~OpenHostedEditor();

    bool isOpen() const noexcept { return editor != nullptr; }

    // The host's window around the plug-in's view: resizing it asks the
    // plug-in what it accepts, as a DAW's window does; setScaleFactor on it
    // passes a content scale.
    juce::AudioProcessorEditor* getWindow() const noexcept { return editor.get(); }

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
    std::unique_ptr<OffscreenContent> offscreen;
};
} // namespace morrowglass
