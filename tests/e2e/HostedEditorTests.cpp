// The hosted bundle's editor on a real X display, as a DAW embeds it. Without
// a display (plain ctest) these tests skip; run them under
// xvfb-run -a -s "-screen 0 1024x768x24".
#include "../support/ScopedConfigHome.h"
#include "host/EditorSnapshot.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"

#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <thread>

namespace
{
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

juce::AudioProcessorParameter& pageParameter (juce::AudioPluginInstance& instance)
{
    const auto index = morrowglass::findParameterIndex (instance, "pageNum");
    EXPECT_GE (index, 0);
    return *instance.getParameters()[juce::jmax (0, index)];
}

bool isPurple (juce::Colour c) { return c.getRed() < 110 && c.getGreen() < 30 && c.getBlue() > 100; }
bool isWhite (juce::Colour c) { return c.getRed() > 230 && c.getGreen() > 230 && c.getBlue() > 230; }

// The hovering test places its editor in the screen's far corner (the virtual
// screen is 1024 x 768), clear of the editors that other tests running
// alongside open at the top left: nothing covers its knobs or takes the pointer.
const juce::Point<int> cornerClearOfOtherEditors { 224, 368 };

const juce::Point<int> decayKnobCentre { 400, 221 };
// The pointer stays on the shared display after a test: it is left here.
const juce::Point<int> whereNoControlIs { 790, 390 };

// Purple pixels beside the decay knob (x 328 to 473), above the pre-delay
// knob: where its value bubble appears. The bubble's body fills more than
// this many of them.
constexpr int bubbleBody = 500;

int purpleBesideDecay (const juce::Image& image)
{
    const juce::Rectangle<int> besideDecay { 240, 195, 88, 43 };
    int count = 0;
    for (int y = besideDecay.getY(); y < besideDecay.getBottom(); ++y)
        for (int x = besideDecay.getX(); x < besideDecay.getRight(); ++x)
            count += isPurple (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

// Painting is asynchronous: grabs again, for a while, until a bubble shows.
morrowglass::EditorGrab grabUntilBubbleBesideDecay (morrowglass::OpenHostedEditor& editor)
{
    auto grab = editor.grab (300);
    for (int attempt = 0; attempt < 10 && grab.image.isValid() && purpleBesideDecay (grab.image) < bubbleBody; ++attempt)
        grab = editor.grab (100);
    return grab;
}
} // namespace

TEST (HostedEditor, ShowsBothPagesAsThePageParameterSays)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    // The editor opens at 100 % whatever the default size of whoever runs this.
    const testsupport::ScopedConfigHome settings;

    auto loaded = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (loaded) << loaded.error;
    auto& page = pageParameter (*loaded.instance);

    morrowglass::OpenHostedEditor editor (*loaded.instance);
    ASSERT_TRUE (editor.isOpen());

    // Painting is asynchronous: grab again until the page has been drawn (a
    // loaded machine may need several message-loop turns).
    auto grabUntil = [&editor] (const std::function<bool (const juce::Image&)>& drawn)
    {
        auto grab = editor.grab();
        for (int attempt = 0; attempt < 40 && grab.image.isValid() && ! drawn (grab.image); ++attempt)
            grab = editor.grab();
        return grab;
    };

    const auto dashboard = grabUntil ([] (const juce::Image& image)
                                      { return isWhite (image.getPixelAt (300, 114)) && isPurple (image.getPixelAt (420, 200)); });
    ASSERT_TRUE (dashboard.image.isValid()) << dashboard.error;
    EXPECT_EQ (dashboard.image.getWidth(), 800);
    EXPECT_EQ (dashboard.image.getHeight(), 400);
    EXPECT_TRUE (isWhite (dashboard.image.getPixelAt (300, 114))) << "the algorithm box";
    EXPECT_TRUE (isPurple (dashboard.image.getPixelAt (420, 200))) << "the decay knob's body";

    page.setValueNotifyingHost (1.0f);
    const auto advanced = grabUntil ([] (const juce::Image& image)
                                     { return ! isWhite (image.getPixelAt (300, 114)) && isPurple (image.getPixelAt (405, 150)); });
    ASSERT_TRUE (advanced.image.isValid()) << advanced.error;
    EXPECT_FALSE (isWhite (advanced.image.getPixelAt (300, 114))) << "no algorithm box on the advanced page";
    EXPECT_TRUE (isPurple (advanced.image.getPixelAt (405, 150))) << "the low-damping frequency knob";
}

// A user resting the mouse on the decay knob sees its value in a bubble beside
// it, drawn in the knobs' purple (the picture in the README shows it). The
// bubble times out while the mouse rests; turning the wheel brings it back
// while the value moves.
TEST (HostedEditor, HoveringOrTurningTheWheelOverAKnobShowsItsValueBubble)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    // The editor opens at 100 % whatever the default size of whoever runs this.
    const testsupport::ScopedConfigHome settings;

    auto loaded = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (loaded) << loaded.error;
    auto& decay = *loaded.instance->getParameters()[morrowglass::findParameterIndex (*loaded.instance, "decay")];
    morrowglass::OpenHostedEditor editor (*loaded.instance, cornerClearOfOtherEditors);
    ASSERT_TRUE (editor.isOpen());

    const auto before = editor.grab();
    ASSERT_TRUE (before.image.isValid()) << before.error;

    ASSERT_EQ (editor.hover (decayKnobCentre), "");
    const auto hovered = grabUntilBubbleBesideDecay (editor);
    ASSERT_TRUE (hovered.image.isValid()) << hovered.error;
    EXPECT_GT (purpleBesideDecay (hovered.image) - purpleBesideDecay (before.image), bubbleBody) << "the bubble's body";

    const auto rested = editor.grab (3000);
    ASSERT_TRUE (rested.image.isValid()) << rested.error;
    ASSERT_LT (purpleBesideDecay (rested.image) - purpleBesideDecay (before.image), bubbleBody) << "the hover bubble has timed out";

    const auto valueBefore = decay.getValue();
    ASSERT_EQ (editor.turnWheel (true), "");
    const auto turned = grabUntilBubbleBesideDecay (editor);
    ASSERT_TRUE (turned.image.isValid()) << turned.error;
    EXPECT_GT (purpleBesideDecay (turned.image) - purpleBesideDecay (before.image), bubbleBody) << "the bubble is back";
    EXPECT_GT (decay.getValue(), valueBefore) << "the wheel turned decay up, and the host heard it";

    editor.hover (whereNoControlIs);
}

TEST (HostedEditor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    // The editor opens at 100 % whatever the default size of whoever runs this.
    const testsupport::ScopedConfigHome settings;

    auto loaded = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (loaded) << loaded.error;
    auto& instance = *loaded.instance;
    auto& page = pageParameter (instance);
    instance.prepareToPlay (48000.0, 512);

    // The audio thread also automates the page now and then, so the editor's
    // page attachment gets changes from another thread while it opens and closes.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);

            instance.processBlock (buffer, midi);

            if (++blocks % 50 == 0)
                page.setValueNotifyingHost ((blocks / 50) % 2 == 0 ? 0.0f : 1.0f);

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        morrowglass::OpenHostedEditor editor (instance);
        ASSERT_TRUE (editor.isOpen()) << "opening " << i;
        morrowglass::pumpMessageLoop (30);
    }

    running = false;
    audio.join();
    instance.releaseResources();

    EXPECT_GT (blocks.load(), 50);
}
