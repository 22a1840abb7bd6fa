// The editor window: its opening size, the two pages, page navigation through
// pageNum and the layout.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace editortest;

namespace
{
// Parameter ids of the dashboard page; each contributes its control and its label to
// pageComponents, so ten ids give 20 components.
const char* const dashboardSliders[] = { "focusStrength", "focusRecovery", "preDelay", "decay", "diffusion",
                                         "colorAir", "colorWarmth", "inputGain", "mix", "outputGain" };
// Parameter ids of the advanced page; like the dashboard ids, each yields a control and a label,
// with no extra component, so the page has 20.
const char* const advancedSliders[] = { "roomSize", "width", "dampingHiFreq", "dampingHiMult", "dampingLoFreq",
                                        "dampingLoMult", "modRate", "modDepth", "eqHiCut", "eqLoCut" };

// Where the navigation button must sit while the dashboard shows: at the right of the 800-wide
// window, reaching x = 655 + 136 = 791.
const juce::Rectangle<int> dashboardNav { 655, 13, 136, 29 };
// Where the navigation button must sit while the advanced page shows: at the left, from x = 10 to
// 154.
const juce::Rectangle<int> advancedNav { 10, 13, 144, 29 };

// Every control of a page: its sliders, their labels and, on the dashboard,
// the algorithm box.
std::vector<juce::Component*> pageComponents (MorrowglassHallAudioProcessorEditor& editor, bool dashboard)
{
    std::vector<juce::Component*> result;

    // Pushes control then label for each id without checking them, so a failed lookup stays in the
    // list as a null that expectPageShown reports.
    const auto add = [&] (const char* const* begin, const char* const* end)
    {
        for (auto it = begin; it != end; ++it)
        {
            result.push_back (editor.getControlForParameter (*it));
            result.push_back (editor.getLabelForParameter (*it));
        }
    };

    // Only the dashboard adds the algorithm box, after its sliders; this is why the counts differ
    // by one (21 against 20).
    if (dashboard)
    {
        add (std::begin (dashboardSliders), std::end (dashboardSliders));
        result.push_back (&editor.getAlgorithmBox());
    }
    else
    {
        add (std::begin (advancedSliders), std::end (advancedSliders));
    }

    return result;
}

// Checks that every component of the requested page is visible and every component of the other
// page hidden. Page 0 means the dashboard and any other value means the advanced page. It also
// checks the editor's current page and the navigation button's position for that page.
void expectPageShown (MorrowglassHallAudioProcessorEditor& editor, int page)
{
    const bool dashboard = page == 0;
    const auto shown = pageComponents (editor, dashboard);
    const auto hidden = pageComponents (editor, ! dashboard);

    // 10 ids times 2, plus the algorithm box, gives 21 for the dashboard; the advanced page gives
    // 10 times 2, which is 20.
    EXPECT_EQ (shown.size(), dashboard ? 21u : 20u);
    EXPECT_EQ (hidden.size(), dashboard ? 20u : 21u);

    for (auto* c : shown)
    {
        // An ASSERT in a void helper returns from the helper, not from the test, so a null here
        // stops the remaining checks before they dereference it.
        ASSERT_NE (c, nullptr);
        EXPECT_TRUE (c->isVisible()) << c->getName() << " on page " << page;
    }

    for (auto* c : hidden)
    {
        ASSERT_NE (c, nullptr);
        EXPECT_FALSE (c->isVisible()) << c->getName() << " on page " << page;
    }

    EXPECT_EQ (editor.getCurrentPage(), page);
    EXPECT_TRUE (editor.getPageNavButton().isVisible());
    // The button moves with the page, so its bounds must match the page just checked, not merely
    // be visible.
    EXPECT_EQ (editor.getPageNavButton().getBounds(), dashboard ? dashboardNav : advancedNav);
}
} // namespace

TEST (EditorWindow, FreshInstanceOpensOnTheDashboardAtTheLayoutSize)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // Without a size of its own or a user's default, at 100 %.
    EXPECT_EQ (editor.getWidth(), 800);
    // 800 by 400 at a content scale of 1.0 means the window and the layout coordinates agree pixel
    // for pixel.
    EXPECT_EQ (editor.getHeight(), 400);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_EQ (editor.getContent().getScale(), 1.0f);
    expectPageShown (editor, 0);

    EXPECT_EQ (editor.getPageNavButton().getName(), "pageNav");
    // The button must keep its name, which the layout and the rest of the tests can find it by,
    // and show the pointing-hand cursor.
    EXPECT_EQ (editor.getPageNavButton().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (EditorWindow, ClickingTheNavigationFlipsThePageInOneGesture)
{
    OpenEditor open;
    auto& editor = *open.editor;
    // Counts the gestures and value changes on pageNum from here on; the counts are cumulative
    // across both clicks.
    ParameterWatch watch (open.parameter ("pageNum"));
    EXPECT_EQ (editor.getContent().getPage(), mgl::art::Page::dashboard);

    // In JUCE, triggerClick posts the click to the message loop, so the page changes only after
    // pumpMessages runs.
    editor.getPageNavButton().triggerClick();
    pumpMessages();

    EXPECT_EQ (open.value ("pageNum"), 1.0f);
    // A single click must be one complete host gesture: one begin, one end and one value change.
    EXPECT_EQ (watch.gestureBegins, 1);
    EXPECT_EQ (watch.gestureEnds, 1);
    EXPECT_EQ (watch.valueChanges, 1);
    expectPageShown (editor, 1);
    EXPECT_EQ (editor.getContent().getPage(), mgl::art::Page::advanced);

    editor.getPageNavButton().triggerClick();
    pumpMessages();

    EXPECT_EQ (open.value ("pageNum"), 0.0f);
    // The counts are cumulative since the watch was made, so after the second click each gesture
    // count stands at 2.
    EXPECT_EQ (watch.gestureBegins, 2);
    EXPECT_EQ (watch.gestureEnds, 2);
    expectPageShown (editor, 0);
    EXPECT_EQ (editor.getContent().getPage(), mgl::art::Page::dashboard);
}

TEST (EditorWindow, FollowsPageNumSetByTheHost)
{
    OpenEditor open;

    // On the message thread the page follows at once.
    open.setValue ("pageNum", 1.0f);
    expectPageShown (*open.editor, 1);

    // From another thread (automation on the audio thread) it follows once
    // the message loop delivers the change.
    std::thread automation ([&] { open.setValue ("pageNum", 0.0f); });
    // The change has been made on the other thread by the time join returns, so the following pump
    // has something to deliver.
    automation.join();
    pumpMessages();
    expectPageShown (*open.editor, 0);
}

TEST (EditorWindow, ReopeningKeepsThePage)
{
    OpenEditor open;
    open.setValue ("pageNum", 1.0f);

    // Destroying the editor and opening a new one shows that the page is read back from pageNum,
    // not kept by the old editor.
    open.editor.reset();
    open.open();
    expectPageShown (*open.editor, 1);

    open.setValue ("pageNum", 0.0f);
    open.editor.reset();
    open.open();
    expectPageShown (*open.editor, 0);
}

TEST (EditorWindow, ControlsSitAtTheirLayoutBounds)
{
    // One expected placement: a parameter id, whether the entry is its label rather than its
    // control, and the window bounds.
    struct Row { const char* id; bool label; juce::Rectangle<int> bounds; };

    // Window bounds: the art's design rectangles halved, halves to even.
    const Row rows[] = {
        { "focusStrength", false, { 100, 147, 53, 53 } },  { "focusRecovery", false, { 100, 241, 53, 53 } },
        { "preDelay", false, { 251, 241, 53, 53 } },       { "decay", false, { 328, 149, 145, 145 } },
        { "diffusion", false, { 495, 241, 53, 53 } },      { "colorAir", false, { 646, 147, 53, 53 } },
        { "colorWarmth", false, { 646, 241, 53, 53 } },
        { "focusStrength", true, { 77, 206, 100, 16 } },   { "focusRecovery", true, { 77, 300, 100, 16 } },
        { "preDelay", true, { 228, 300, 100, 16 } },       { "decay", true, { 350, 300, 100, 16 } },
        { "diffusion", true, { 472, 300, 100, 16 } },      { "colorAir", true, { 623, 206, 100, 16 } },
        { "colorWarmth", true, { 623, 300, 100, 16 } },
        { "inputGain", false, { 95, 354, 145, 15 } },      { "mix", false, { 326, 354, 145, 15 } },
        { "outputGain", false, { 558, 354, 145, 15 } },
        { "inputGain", true, { 139, 373, 59, 16 } },       { "mix", true, { 371, 373, 59, 16 } },
        { "outputGain", true, { 602, 373, 59, 16 } },
        { "verbAlgo", false, { 275, 94, 250, 40 } },
        { "roomSize", false, { 101, 134, 53, 53 } },       { "width", false, { 101, 241, 53, 53 } },
        { "dampingHiFreq", false, { 237, 134, 53, 53 } },  { "dampingHiMult", false, { 237, 241, 53, 53 } },
        { "dampingLoFreq", false, { 373, 134, 53, 53 } },  { "dampingLoMult", false, { 373, 241, 53, 53 } },
        { "modRate", false, { 510, 134, 53, 53 } },        { "modDepth", false, { 510, 241, 53, 53 } },
        { "eqHiCut", false, { 646, 134, 53, 53 } },        { "eqLoCut", false, { 646, 241, 53, 53 } },
        { "roomSize", true, { 78, 193, 100, 16 } },        { "width", true, { 78, 300, 100, 16 } },
        { "dampingHiFreq", true, { 214, 193, 100, 16 } },  { "dampingHiMult", true, { 214, 300, 100, 16 } },
        { "dampingLoFreq", true, { 350, 193, 100, 16 } },  { "dampingLoMult", true, { 350, 300, 100, 16 } },
        { "modRate", true, { 486, 193, 100, 16 } },        { "modDepth", true, { 486, 300, 100, 16 } },
        { "eqHiCut", true, { 622, 193, 100, 16 } },        { "eqLoCut", true, { 622, 300, 100, 16 } },
    };

    OpenEditor open;
    std::set<juce::Component*> seen;

    for (auto& row : rows)
    {
        // The two branches return different pointer types, so one is cast to Component* to give
        // the conditional a common type.
        auto* c = row.label ? static_cast<juce::Component*> (open.editor->getLabelForParameter (row.id))
                            : open.editor->getControlForParameter (row.id);
        ASSERT_NE (c, nullptr) << row.id;
        EXPECT_EQ (c->getBounds(), row.bounds) << row.id << (row.label ? " label" : "");
        seen.insert (c);
    }

    // If two rows resolved to the same component, the set would be smaller than the 41 rows; equal
    // sizes show each row is distinct.
    EXPECT_EQ (seen.size(), std::size (rows)) << "every row names a different component";
    // The layout has 41 entries. The dashboard gives 7 knobs, 7 labels, 3 bars, 3 labels and the
    // algorithm box, which is 21. The advanced page gives 10 knobs and 10 labels.
    EXPECT_EQ (open.editor->layout().size(), std::size (rows));

    // Both pages are laid out whichever is shown, and flipping keeps the layout.
    open.setValue ("pageNum", 1.0f);
    // Once the advanced page shows, a hidden dashboard control and an advanced label both keep
    // their bounds.
    EXPECT_EQ (open.editor->getControlForParameter ("decay")->getBounds(), (juce::Rectangle<int> { 328, 149, 145, 145 }));
    EXPECT_EQ (open.editor->getLabelForParameter ("eqLoCut")->getBounds(), (juce::Rectangle<int> { 622, 300, 100, 16 }));
}

TEST (EditorWindow, PaintsTheArtOverBlack)
{
    OpenEditor open;
    auto& editor = *open.editor;

    // Snapshotting at scale 1.0 makes snapshot pixels the same as window coordinates, so the
    // sample points below land where intended.
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // Guards the pixel reads below against a snapshot of another size.
    ASSERT_EQ (snapshot.getWidth(), 800);

    // The art fills the window: its pixels are opaque and not all alike.
    const auto corner = snapshot.getPixelAt (2, 2);
    // An alpha of 255 at the corner shows the art is opaque over the black, not see-through.
    EXPECT_EQ (corner.getAlpha(), 255);
    const auto panelEdge = snapshot.getPixelAt (68, 300);   // FOCUS panel's left outline
    EXPECT_GT (panelEdge.getBrightness(), 0.6f);
    // The two sampled points must differ, a bright outline against a dark corner, so the window is
    // not one flat colour.
    EXPECT_LT (corner.getBrightness(), 0.3f);
}
