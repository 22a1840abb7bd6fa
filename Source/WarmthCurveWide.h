#pragma once

#include "StageLanes.h"

/**
    The warmth curve and its tanh on eight lanes with AVX2 encodings
    (WarmthCurveWide.cpp), for processors the kernel path runs wide on
    (stagelanes::wideActive()); compiled only where stagelanes::wideBuilt.
    The same operations per lane as the four-lane forms in WarmthCurveLanes.h
    and TanhLanes.h, so the same bits.
*/
namespace warmthcurve
{
#if defined(STAGELANES_WIDE)
/** warmthcurve::saturateLanes two frames at a time: the same frames, drives
    and layout. Call only where the processor has AVX2. */
void saturateEightLanes (float* frames, const float* drives, int numFrames) noexcept;
#endif
} // namespace warmthcurve

namespace tanhlanes
{
#if defined(STAGELANES_WIDE)
/** The C library's tanhf over n values (n a multiple of 8), eight at a time;
    out may be in. Call only where the processor has AVX2. */
void tanhEightLanes (const float* in, float* out, int n) noexcept;
#endif
} // namespace tanhlanes
