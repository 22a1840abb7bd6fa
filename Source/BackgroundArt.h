#pragma once

// The framework modules by name rather than the plug-in's generated header:
// the art needs nothing of the plug-in but its font.
#include <juce_graphics/juce_graphics.h>

// The art behind the editor's two pages: gradients, panels, titles and scale
// marks, all vectors. It is designed at 1600 x 800, twice the editor's layout,
// and drawn for the pixels a window actually shows, whatever its scale.
namespace mgl::art
{
constexpr int designWidth = 1600;
constexpr int designHeight = 800;

enum class Page
{
    dashboard,
    advanced
};

// Draws a page into g in design coordinates (a context scaled to the target).
void drawPage (juce::Graphics& g, Page page, const juce::Typeface::Ptr& typeface);

// The whole page in an opaque image of this many pixels.
juce::Image renderPage (Page page, int width, int height, const juce::Typeface::Ptr& typeface);
} // namespace mgl::art
