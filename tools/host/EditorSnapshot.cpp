/*
 * Hosts a plug-in's editor in a native window of its own, drives it with pointer and keyboard
 * input, and copies what it shows into an image. The constructor opens the window and attaches the
 * offscreen content before showing it. hover, click, turnWheel and pressKeys return an error text
 * that is empty on success. grab pumps the message loop before it reads the window's pixels. hover
 * and grab find the window through the editor's peer, whose native handle is passed on as the X
 * window.
 */
#include "EditorSnapshot.h"

#include "X11Grab.h"
#include "X11Pointer.h"

namespace juce
{
// The framework's own message pump step; the modules are built without modal
// loops, so MessageManager::runDispatchLoopUntil is not available.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace morrowglass
{
void pumpMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // Runs until the deadline, dispatching one message per round; when the queue is empty it
    // sleeps 5 ms rather than spinning.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

OpenHostedEditor::OpenHostedEditor (juce::AudioPluginInstance& i, juce::Point<int> topLeft, float contentScale)
    : instance (i)
{
    ignoreX11Errors();

    // Without a display the editor stays null, so isOpen is false and grab reports the missing
    // editor.
    if (! juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return;

    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    editor->setTopLeftPosition (topLeft);
    // Flag 0 gives a plain native window of its own, and with it the peer whose native handle the
    // offscreen content and the input calls use.
    editor->addToDesktop (0);

    // Before the window shows, so every pixel it ever paints is kept.
    if (auto* peer = editor->getPeer())
        offscreen = std::make_unique<OffscreenContent> ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

    editor->setVisible (true);

    // Applied only once the window is visible, and skipped at 1 so the editor keeps its default
    // scale.
    if (contentScale != 1.0f)
        editor->setScaleFactor (contentScale);
}

OpenHostedEditor::~OpenHostedEditor()
{
    // The editor must go before the instance it belongs to; the caller owns
    // the instance and outlives this object.
    editor.reset();
    // The offscreen content goes after the editor whose window it was made for.
    offscreen.reset();
}

juce::String OpenHostedEditor::hover (juce::Point<int> position)
{
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;

    if (peer == nullptr)
        return "the editor has no window";

    const auto error = movePointerInto ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                        position.x, position.y);
    return juce::String (error);
}

juce::String OpenHostedEditor::turnWheel (bool up)
{
    return juce::String (morrowglass::turnWheel (up));
}

juce::String OpenHostedEditor::click (juce::Point<int> position)
{
    // The pointer is moved first; if that fails the button is never pressed.
    if (auto error = hover (position); error.isNotEmpty())
        return error;

    return juce::String (clickLeftButton());
}

juce::String OpenHostedEditor::pressKeys (const juce::StringArray& keysyms)
{
    std::vector<std::string> names;
    for (const auto& name : keysyms)
        names.push_back (name.toStdString());

    return juce::String (morrowglass::pressKeys (names));
}

EditorGrab OpenHostedEditor::grab (int settleMs)
{
    EditorGrab result;

    if (editor == nullptr)
    {
        result.error = "the plug-in did not open an editor (is there an X display?)";
        return result;
    }

    // Pending repaints and timers run first, so the grab sees a settled picture.
    pumpMessageLoop (settleMs);

    auto* peer = editor->getPeer();

    if (peer == nullptr)
    {
        result.error = "the editor has no window";
        return result;
    }

    const auto pixels = grabX11Window ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

    if (! pixels)
    {
        result.error = pixels.error;
        return result;
    }

    result.image = juce::Image (juce::Image::ARGB, pixels.width, pixels.height, false);
    const juce::Image::BitmapData data (result.image, juce::Image::BitmapData::writeOnly);

    // The grabbed pixels are row-major with width pixels per row: at width 400, pixel (3, 2) is
    // element 803.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            data.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) y * (size_t) pixels.width + (size_t) x]));

    return result;
}
} // namespace morrowglass
