#pragma once

#include <juce_core/juce_core.h>

namespace morrowglass::cli
{
// A one-line bar on standard error, drawn only for a terminal and only once
// the render has run long enough for waiting to be noticed. The clock starts
// with the first update, after the plug-in has loaded; reading the input is
// part of the render, so a long input shows its progress from the start.
class ProgressBar
{
public:
    ProgressBar();

    void update (double fraction);
    void finish();

private:
    bool enabled;
    bool drawn = false;
    double started = -1.0;
    double lastDraw = 0.0;
};
} // namespace morrowglass::cli
