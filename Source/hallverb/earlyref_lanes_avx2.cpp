// earlyref_f's sample loop with AVX2 encodings, chosen at run time; see
// fdnrev2_lanes_avx2.cpp for why the target is set after the headers.
#include "hallverb/earlyref.h"
#include "hallverb/early_lanes.h"
#include "hallverb/lanes.h"
#include "hallverb/pair_banks.h"

#include <immintrin.h>

#include <algorithm>

#if defined(HALLVERB_LANES_AVX2)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define HALLVERB_LANES_ISA avx2
#define HALLVERB_LANES_BODY_AVX2 1
#include "hallverb/early_lanes.inl"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
