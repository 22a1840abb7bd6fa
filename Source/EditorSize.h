#pragma once

#include <cmath>

// The editor's sizes. Everything in the window is laid out once, at 800 x 400
// logical pixels, and drawn scaled as a whole; the user picks the scale, from
// 75 % to 200 %, by the window's width, and the height always follows at 2:1.
namespace mgl::editorsize
{
constexpr int layoutWidth = 800;
constexpr int layoutHeight = 400;

constexpr int minimumWidth = 600;
constexpr int maximumWidth = 1600;
constexpr int minimumHeight = minimumWidth / 2;
constexpr int maximumHeight = maximumWidth / 2;

constexpr double aspectRatio = (double) layoutWidth / (double) layoutHeight;

// A remembered width as read from a saved state or a settings file: any
// finite number, clamped to the limits and rounded to whole pixels; anything
// else (text that is no number, NaN, infinities) is no width at all, 0.
inline int widthFrom (double stored)
{
    if (! std::isfinite (stored) || stored <= 0.0)
        return 0;

    const auto clamped = stored < minimumWidth ? (double) minimumWidth
                                               : (stored > maximumWidth ? (double) maximumWidth : stored);
    return (int) std::lround (clamped);
}

// The factor the layout is drawn at in a window this wide.
inline float scaleForWidth (int width) { return (float) width / (float) layoutWidth; }
} // namespace mgl::editorsize
