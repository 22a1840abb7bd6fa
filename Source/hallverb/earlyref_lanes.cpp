// earlyref_f's sample loop on SSE2 lanes (the body is early_lanes.inl).
#include "hallverb/delay_primitives.h"
#include "hallverb/early_lanes.h"
#include "hallverb/earlyref.h"
#include "hallverb/filters.h"
#include "hallverb/lanes.h"

#include <algorithm>
#include <cstdint>

#if defined(HALLVERB_LANES)
#define HALLVERB_LANES_ISA sse2
#include "hallverb/early_lanes.inl"
#endif
