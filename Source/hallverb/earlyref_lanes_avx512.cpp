// earlyref_f's sample loop with AVX-512 encodings (the body is early_lanes.inl),
// chosen at run time.
#include "hallverb/delay_primitives.h"
#include "hallverb/early_lanes.h"
#include "hallverb/earlyref.h"
#include "hallverb/filters.h"
#include "hallverb/lanes.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#define HALLVERB_LANES_BODY_WITH_AVX512 1
#define HALLVERB_LANES_BODY_FILE "hallverb/early_lanes.inl"
#include "hallverb/wide_lanes_body.h"
