// fdnrev2_f's sample loop on SSE2 lanes (the body is late_lanes.inl).
#include "hallverb/fdnrev2.h"
#include "hallverb/late_lanes.h"
#include "hallverb/lanes.h"
#include "hallverb/pair_banks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(HALLVERB_LANES)
#define HALLVERB_LANES_ISA sse2
#include "hallverb/late_lanes.inl"
#endif
