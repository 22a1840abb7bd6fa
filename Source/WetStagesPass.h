#pragma once

#include <JuceHeader.h>

#include "AirEQ.h"
#include "BiquadSection.h"
#include "CutEQ.h"
#include "FocusDucker.h"
#include "SectionLanes.h"
#include "StageLanes.h"

/**
    The wet path's stages between the engines and the warmth (the output cut
    filters, the focus ducker and the air shelf) over a stereo block in one
    loop instead of one pass each.

    Each of the three is a recursion, a chain of dependent operations per
    sample: run one after the other, the block waits on each chain in turn.
    Here every step advances all three, so the processor overlaps them:
    - the two cut sections in series on lanes [first left, first right,
      second left, second right], the second one sample behind the first, as
      the cut filters' own stereo loop runs them (sectionlanes);
    - the ducker's gain for the sample leaving the second section (its
      followers hear only the dry key, so their chain is independent), and
      that sample times the gain;
    - the air section on lanes [left, right] on the ducked sample.
    Every sample meets each stage's operations in the stages' order, each
    stage's its own in its own order, so the output and every state are the
    bits of the three passes.

    Only while no cutoff and no air gain glides (the glides redesign their
    sections sample by sample in their own loops), with a stereo wet buffer
    and key and the stages' lanes chosen; runInOnePass returns false and
    does nothing else otherwise, and the stages then run one by one.
*/
namespace wetstages
{
inline bool runInOnePass (CutEQ<float, true>& lowCut, CutEQ<float, false>& highCut, FocusDucker& ducker,
                          AirEQ<float>& air, juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& key) noexcept
{
   #if defined(__SSE2__)
    using namespace sectionlanes::detail;

    const auto n = wet.getNumSamples();

    if (! (stagelanes::active() && wet.getNumChannels() == 2 && key.getNumChannels() >= 2
           && key.getNumSamples() >= n && n > 0 && ducker.hasStereoFollowers() && ! air.isGliding()
           && lowCut.getNumFilters() >= 2 && highCut.getNumFilters() >= 2 && air.getNumFilters() >= 2))
        return false;

    if (! lowCut.readyForSteadyRunThen (highCut))
        return false;

    air.readyForSteadyRun();

    auto* l = wet.getWritePointer (0);
    auto* r = wet.getWritePointer (1);
    const auto* keyL = key.getReadPointer (0);
    const auto* keyR = key.getReadPointer (1);

    const auto first = lowCut.steadyCoefficients();
    const auto second = highCut.steadyCoefficients();
    auto* firstStates = lowCut.sectionStates();
    auto* secondStates = highCut.sectionStates();
    auto* shelfStates = air.sectionStates();

    FocusDucker::StereoGains gains (ducker);
    const LaneCoefficients shelfLanes (air.steadyCoefficients(), air.steadyCoefficients());
    BiquadState idle;
    LaneStates shelf (shelfStates[0], shelfStates[1], idle, idle);

    // The cut filters' own stereo loop; each sample, as it leaves them,
    // ducked, then through the shelf, then stored.
    runStereoInSeriesThen (first, firstStates, second, secondStates, l, r, 0, n,
                           [&] (__m128 cutOut, int i) __attribute__ ((always_inline))
                           {
                               const auto ducked = _mm_mul_ps (cutOut, _mm_set1_ps (gains.next (keyL + i, keyR + i)));
                               storeStereo (shelf.process (shelfLanes, ducked), l, r, i);
                           });

    shelf.storeTo (shelfStates[0], shelfStates[1], idle, idle);
    gains.finish();

    lowCut.finishSteadyRun (2);
    highCut.finishSteadyRun (2);
    air.finishSteadyRun (2);
    return true;
   #else
    juce::ignoreUnused (lowCut, highCut, ducker, air, wet, key);
    return false;
   #endif
}
} // namespace wetstages
