// earlyref_f's sample loop with AVX2 encodings, chosen at run time; see
// fdnrev2_lanes_avx2.cpp for why the target is set after the headers.
#include "hallverb/earlyref.h"
#include "hallverb/early_lanes.h"
#include "hallverb/lanes.h"
#include "hallverb/pair_banks.h"

#include <algorithm>

#if defined(HALLVERB_LANES_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2")
#define HALLVERB_LANES_ISA avx2
#include "hallverb/early_lanes.inl"
#pragma GCC pop_options
#endif
