// fdnrev2_f's sample loop with AVX2 encodings (the body is late_lanes.inl),
// chosen at run time.
#include "hallverb/fdnrev2.h"
#include "hallverb/late_lanes.h"
#include "hallverb/lanes.h"
#include "hallverb/pair_banks.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#define HALLVERB_LANES_BODY_FILE "hallverb/late_lanes.inl"
#include "hallverb/avx2_lanes_body.h"
