// The hosted bundle's editor at any size, as a DAW sizes it: the host's window
// asks the view what it accepts (VST3 checkSizeConstraint, then onSize), a
// host on a high-density screen passes a content scale, the size chosen
// travels with the instance's state and becomes the default for new ones, and
// the pictures the tool takes at twice the scale are drawn for their pixels.
// Without a display (plain ctest) the tests that open windows skip; run them
// under xvfb-run -a -s "-screen 0 1024x768x24". Windows larger than that
// screen are read from their own storage (the Composite extension).
#include "../support/ScopedConfigHome.h"
#include "CommandLineSupport.h"
#include "host/EditorSnapshot.h"
#include "host/PluginHost.h"
#include "host/StateFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using morrowglass::testing::runCli;
using morrowglass::testing::Scratch;

namespace
{
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

bool haveDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

bool isPurple (juce::Colour c) { return c.getRed() < 110 && c.getGreen() < 30 && c.getBlue() > 100; }

// The decay knob's body along the row through its centre (layout: x 328 to
// 473, centre y 221.5): its first and last purple pixels in a window at this
// scale, or an empty range.
juce::Range<int> decayBodyAcross (const juce::Image& image, float scale)
{
    const auto y = (int) std::floor (221.5f * scale);
    int first = -1, last = -1;

    for (int x = (int) (300.0f * scale); x < juce::jmin (image.getWidth(), (int) (500.0f * scale)); ++x)
        if (y < image.getHeight() && isPurple (image.getPixelAt (x, y)))
        {
            first = first < 0 ? x : first;
            last = x;
        }

    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// Painting is asynchronous: grabs until the window shows the knob at this
// scale (or gives up and returns the last grab).
morrowglass::EditorGrab grabAtScale (morrowglass::OpenHostedEditor& editor, float scale)
{
    auto grab = editor.grab (200);
    for (int attempt = 0; attempt < 25 && grab.image.isValid(); ++attempt)
    {
        const auto body = decayBodyAcross (grab.image, scale);
        if (std::abs ((float) body.getLength() - 143.0f * scale) < 3.0f)
            break;
        grab = editor.grab (200);
    }
    return grab;
}

// Mean squared step between neighbouring pixels' brightness: how much fine
// detail a picture holds.
double detailEnergy (const juce::Image& image)
{
    const auto luma = [&image] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return 0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue();
    };

    double sum = 0.0;
    for (int y = 0; y + 1 < image.getHeight(); ++y)
        for (int x = 0; x + 1 < image.getWidth(); ++x)
        {
            const auto here = luma (x, y);
            sum += std::pow (luma (x + 1, y) - here, 2.0) + std::pow (luma (x, y + 1) - here, 2.0);
        }

    return sum / ((double) image.getWidth() * (double) image.getHeight());
}

double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}
} // namespace

TEST (HostedEditorSize, TheHostsWindowKeepsTwoToOneWithinTheLimitsAndTheControlsScaleWithIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    const testsupport::ScopedConfigHome settings;
    auto loaded = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (loaded) << loaded.error;
    morrowglass::OpenHostedEditor editor (*loaded.instance);
    ASSERT_TRUE (editor.isOpen());
    auto& window = *editor.getWindow();
    EXPECT_EQ (window.getWidth(), 800);
    EXPECT_EQ (window.getHeight(), 400);

    const auto atLayoutSize = grabAtScale (editor, 1.0f);
    ASSERT_TRUE (atLayoutSize.image.isValid()) << atLayoutSize.error;
    const auto body = decayBodyAcross (atLayoutSize.image, 1.0f);
    ASSERT_GT (body.getLength(), 130) << "the decay knob's body at 100 %";

    // The window asks, the view answers: 2:1 within 600 x 300 to 1600 x 800
    // (times the content scale, which comes on top).
    struct Case { float contentScale; int askedWidth, askedHeight, width, height; bool grabbed; };
    const Case cases[] = {
        { 1.0f, 1200, 600, 1200, 600, true },
        { 1.0f, 1000, 700, 1000, 500, false },   // too tall: the width holds
        { 1.0f, 1300, 500, 1000, 500, false },   // too wide: the height holds
        { 1.0f, 3000, 1500, 1600, 800, true },   // beyond 200 %
        { 1.0f, 300, 150, 600, 300, true },      // below 75 %
        { 1.0f, 1000, 500, 1000, 500, false },
        { 1.5f, 0, 0, 1500, 750, true },         // the host's scale on top of the editor's 125 %
        { 1.5f, 3000, 1500, 2400, 1200, true },  // 200 % at 1.5, larger than the screen
        { 1.5f, 300, 150, 900, 450, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.askedWidth) + " x " + juce::String (c.askedHeight) + " at " + juce::String (c.contentScale));

        if (c.askedWidth == 0)
            window.setScaleFactor (c.contentScale);
        else
            window.setSize (c.askedWidth, c.askedHeight);

        morrowglass::pumpMessageLoop (50);
        EXPECT_EQ (window.getWidth(), c.width);
        EXPECT_EQ (window.getHeight(), c.height);

        if (! c.grabbed)
            continue;

        // The decay knob sits at its place in the layout, scaled with the window.
        const auto scale = (float) c.width / 800.0f;
        const auto grab = grabAtScale (editor, scale);
        ASSERT_TRUE (grab.image.isValid()) << grab.error;
        EXPECT_EQ (grab.image.getWidth(), c.width);
        const auto scaled = decayBodyAcross (grab.image, scale);
        EXPECT_NEAR (scaled.getStart(), (float) body.getStart() * scale, 2.0f * scale);
        EXPECT_NEAR (scaled.getEnd(), (float) body.getEnd() * scale, 2.0f * scale);
    }
}

TEST (HostedEditorSize, TheSizeTravelsWithTheStateAndBecomesTheDefault)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    const testsupport::ScopedConfigHome settings;
    const auto open = [] (juce::AudioPluginInstance& instance)
    {
        morrowglass::OpenHostedEditor editor (instance);
        EXPECT_TRUE (editor.isOpen());
        return editor.isOpen() ? juce::Point<int> (editor.getWindow()->getWidth(), editor.getWindow()->getHeight())
                               : juce::Point<int>();
    };

    auto first = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (first) << first.error;
    {
        morrowglass::OpenHostedEditor editor (*first.instance);
        ASSERT_TRUE (editor.isOpen());
        editor.getWindow()->setSize (1200, 600);
        morrowglass::pumpMessageLoop (50);
    }

    juce::MemoryBlock state;
    ASSERT_TRUE (morrowglass::readPluginState (*first.instance, state).wasOk());
    const auto root = morrowglass::parseBinaryXml (state);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getIntAttribute ("editorWidth"), 1200);
    EXPECT_EQ (settings.storedDefaultWidth(), 1200);

    // A new instance opens at the default; one restored from the state at its
    // own size, whatever the default says by then.
    auto second = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (second) << second.error;
    EXPECT_EQ (open (*second.instance), juce::Point<int> (1200, 600));

    settings.storeDefaultWidth ("700");
    auto restored = morrowglass::loadPlugin (bundle());
    ASSERT_TRUE (restored) << restored.error;
    ASSERT_TRUE (morrowglass::writePluginState (*restored.instance, state).wasOk());
    EXPECT_EQ (open (*restored.instance), juce::Point<int> (1200, 600));
    EXPECT_EQ (open (*second.instance), juce::Point<int> (700, 350));
}

TEST (HostedEditorSize, SnapshotsAtALargerScaleAreDrawnForTheirPixels)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";

    Scratch scratch;
    for (const auto* scale : { "1", "1.5", "2" })
    {
        const auto run = runCli ({ "snapshot", "--scale", scale, bundle().getFullPathName(), "@" + juce::String (scale) },
                                 scratch.directory, 120000);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    const auto picture = [&] (const char* scale, const char* page)
    { return juce::ImageFileFormat::loadFrom (scratch[scale].getChildFile (page)); };

    for (const auto* page : { "editor-dashboard.png", "editor-advanced.png" })
    {
        SCOPED_TRACE (page);
        const auto one = picture ("1", page);
        const auto oneAndAHalf = picture ("1.5", page);
        const auto two = picture ("2", page);
        ASSERT_EQ (one.getBounds(), (juce::Rectangle<int> (800, 400)));
        ASSERT_EQ (oneAndAHalf.getBounds(), (juce::Rectangle<int> (1200, 600)));
        ASSERT_EQ (two.getBounds(), (juce::Rectangle<int> (1600, 800)));

        // The same picture...
        EXPECT_LT (meanDifference (two.rescaled (800, 400, juce::Graphics::highResamplingQuality), one), 4.0);

        // ...with the fine detail of its own resolution: art, text and
        // outlines drawn for 1600 x 800 have sharper edges than the 800 x 400
        // picture enlarged.
        const auto enlarged = one.rescaled (1600, 800, juce::Graphics::highResamplingQuality);
        EXPECT_GT (detailEnergy (two), 2.0 * detailEnergy (enlarged))
            << detailEnergy (two) << " against " << detailEnergy (enlarged);
    }
}

TEST (HostedEditorSize, TheSnapshotScaleIsANumberFromOneToTwo)
{
    Scratch scratch;
    for (const auto* scale : { "0.5", "3", "big", "-1", "" })
    {
        SCOPED_TRACE (scale);
        const auto run = runCli ({ "snapshot", "--scale", scale, bundle().getFullPathName(), "@shots" }, scratch.directory);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains ("--scale takes a number from 1 to 2")) << run.output;
    }

    EXPECT_TRUE (scratch.entries().isEmpty());
}
