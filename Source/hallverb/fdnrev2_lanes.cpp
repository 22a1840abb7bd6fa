// fdnrev2_f's sample loop on SSE2 lanes (the stages are the late_*.h headers).
#include "hallverb/delay_primitives.h"
#include "hallverb/fdnrev2.h"
#include "hallverb/filters.h"
#include "hallverb/kernel_path.h"
#include "hallverb/lanes.h"
#include "hallverb/late_lanes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <utility>

#if defined(HALLVERB_LANES)

#include "hallverb/lane_target_begin.h"
#include "hallverb/late_chunk_loop.h"
#include "hallverb/lane_target_end.h"
#endif
