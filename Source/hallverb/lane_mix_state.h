// The part of a lane loop's record every model has: its pre-delay lines,
// which the loop runs by reference, and the mixing gains it only reads.
#pragma once

#include "hallverb/delay_primitives.h"

namespace hallverb {

struct MixLaneState {
    delay_f& delayDryL;
    delay_f& delayDryR;
    delay_f& delayWetL;
    delay_f& delayWetR;
    float dryr;
    float wet1;
    float wet2;
};

}  // namespace hallverb
