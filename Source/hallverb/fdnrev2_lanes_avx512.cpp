// fdnrev2_f's sample loop with AVX-512 encodings (the body is late_lanes.inl),
// chosen at run time.
#include "hallverb/delay_primitives.h"
#include "hallverb/fdnrev2.h"
#include "hallverb/filters.h"
#include "hallverb/lanes.h"
#include "hallverb/late_lanes.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#define HALLVERB_LANES_BODY_WITH_AVX512 1
#define HALLVERB_LANES_BODY_FILE "hallverb/late_lanes.inl"
#include "hallverb/wide_lanes_body.h"
