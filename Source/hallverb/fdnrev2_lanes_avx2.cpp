// fdnrev2_f's sample loop with AVX2 encodings: the body of late_lanes.inl
// compiled for processors that have AVX2 and chosen at run time
// (kernel_path.h). The lanes and their operations are those of the SSE2
// build; the three-operand encodings save the register copies SSE2 needs.
// The target applies only after the headers, so no inline function of theirs
// is ever emitted with AVX2 instructions for the rest of the program to pick.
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

#if defined(HALLVERB_LANES_AVX2)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define HALLVERB_LANES_ISA avx2
#define HALLVERB_LANES_BODY_AVX2 1
#include "hallverb/late_lanes.inl"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
