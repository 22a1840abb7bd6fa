// earlyref_f's sample loop on SSE2 lanes (the body is early_lanes.inl).
#include "hallverb/earlyref.h"
#include "hallverb/early_lanes.h"
#include "hallverb/lanes.h"
#include "hallverb/pair_banks.h"

#include <algorithm>

#if defined(HALLVERB_LANES)
#define HALLVERB_LANES_ISA sse2
#include "hallverb/early_lanes.inl"
#endif
