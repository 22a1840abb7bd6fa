// earlyref_f's sample loop with AVX-512 encodings, chosen at run time.
#include "hallverb/delay_primitives.h"
#include "hallverb/earlyref.h"
#include "hallverb/filters.h"
#include "hallverb/kernel_path.h"
#include "hallverb/lanes.h"
#include "hallverb/early_lanes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(HALLVERB_LANES_AVX2)
// Read by lane_target_begin.h, which comes next; early_chunk_loop.h is included between it and
// lane_target_end.h, and the whole block compiles only when HALLVERB_LANES_AVX2 is defined.
#define HALLVERB_TARGET_AVX512 1
#include "hallverb/lane_target_begin.h"
#include "hallverb/early_chunk_loop.h"
#include "hallverb/lane_target_end.h"
#endif
