#pragma once

#include <JuceHeader.h>

#include "BackgroundArt.h"

#include <array>

// Paints a page's art for the pixels it lands on. The art is rendered again
// whenever that number of pixels changes (the window resized, the host's or
// the screen's scale changed), never stretched from another size, so it is
// as sharp at 200 % on a high-density screen as at 100 %. One rendering per
// page is kept, so flipping pages does not render again.
class SharpBackground
{
public:
    explicit SharpBackground (juce::Typeface::Ptr typeface);

    // Fills area (in g's coordinates) with the page's art.
    void paint (juce::Graphics& g, mgl::art::Page page, juce::Rectangle<int> area);

    // The page's last rendering (invalid before the page was first painted).
    const juce::Image& getRendered (mgl::art::Page page) const;

private:
    juce::Typeface::Ptr typeface;
    std::array<juce::Image, 2> rendered;
};
