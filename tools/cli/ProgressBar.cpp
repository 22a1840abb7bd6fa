/*
 * Draws the render's progress on standard error as one bar that is rewritten in place with a
 * carriage return, showing the percentage done and a time left projected from the elapsed time
 * divided by the fraction done. update can be called for every block; finish ends the line, but
 * only once a bar has actually been drawn.
 */
#include "ProgressBar.h"

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace morrowglass::cli
{
ProgressBar::ProgressBar() : enabled (isatty (STDERR_FILENO) != 0) {}

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;

    // The clock starts with the first block, after the plug-in has loaded.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (started < 0.0)
        started = now;
    const auto elapsed = (now - started) / 1000.0;
    const auto projected = fraction > 0.0 ? elapsed / fraction : 0.0;

    // The first draw waits for one second, or for a quarter second if the projected total is over
    // a second. For example, 0.3 s elapsed at fraction 0.2 projects 1.5 s, so the bar is drawn.
    if (! drawn && ! (elapsed >= 1.0 || (elapsed >= 0.25 && projected > 1.0)))
        return;

    // After that, redraws are at least 100 ms apart, except the final one at fraction 1.
    if (drawn && now - lastDraw < 100.0 && fraction < 1.0)
        return;

    lastDraw = now;
    drawn = true;
    constexpr int cells = 30;
    const auto filled = (int) (fraction * cells);
    const auto left = juce::jmax (0.0, projected - elapsed);
    const auto seconds = (int) std::ceil (left);

    juce::String line ("\rrendering [");
    line << juce::String::repeatedString ("=", filled) << juce::String::repeatedString (" ", cells - filled) << "] "
         << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
         << (fraction >= 1.0    ? juce::String ("done     ")
             : fraction < 0.02 ? juce::String ("--:-- left")
                               : juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2) + " left ");
    std::cerr << line << std::flush;
}

void ProgressBar::finish()
{
    if (drawn)
        std::cerr << "\n";
    drawn = false;
}
} // namespace morrowglass::cli
