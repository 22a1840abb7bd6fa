#include "SharpBackground.h"

#include <cmath>

SharpBackground::SharpBackground (juce::Typeface::Ptr t) : typeface (std::move (t)) {}

const juce::Image& SharpBackground::getRendered (mgl::art::Page page) const
{
    return rendered[page == mgl::art::Page::advanced ? 1 : 0];
}

void SharpBackground::paint (juce::Graphics& g, mgl::art::Page page, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    // Device pixels per unit of g: the window's own scale, the host's and the
    // screen's, all together.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::jmax (1, (int) std::lround ((float) area.getWidth() * pixelScale));
    const auto height = juce::jmax (1, (int) std::lround ((float) area.getHeight() * pixelScale));

    auto& image = rendered[page == mgl::art::Page::advanced ? 1 : 0];

    if (image.getWidth() != width || image.getHeight() != height)
        image = mgl::art::renderPage (page, width, height, typeface);

    // Back to g's units: one image pixel on one device pixel.
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) area.getWidth() / (float) width,
                                                                 (float) area.getHeight() / (float) height)
                                       .translated ((float) area.getX(), (float) area.getY()));
}
