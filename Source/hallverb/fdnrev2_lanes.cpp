// fdnrev2_f's sample loop on SSE2 lanes (the body is late_lanes.inl).
#include "hallverb/delay_primitives.h"
#include "hallverb/fdnrev2.h"
#include "hallverb/filters.h"
#include "hallverb/lanes.h"
#include "hallverb/late_lanes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(HALLVERB_LANES)
#define HALLVERB_LANES_ISA sse2
#include "hallverb/late_lanes.inl"
#endif
