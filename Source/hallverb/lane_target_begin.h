// Opens the instruction set region of a lane translation unit: the unit
// defines HALLVERB_TARGET_AVX2 or HALLVERB_TARGET_AVX512 first (neither: the
// SSE2 baseline, which needs no region), includes every header its body needs
// from outside the engine's lane code before this one, then the lane headers,
// then lane_target_end.h. Everything the lane headers define lies in
// namespace hallverb::HALLVERB_TARGET (sse2, avx2 or avx512), so the
// compilations for different sets never share a definition; and the target
// applies only after the outside headers, so no inline function of theirs is
// ever emitted with these instructions for the rest of the program to pick.
//
// The AVX-512 loops use the foundation, the 128- and 256-bit forms and the
// class test of DQ (HALLVERB_AVX512_TARGET in lanes.h, spelled out here:
// pragmas take no macros); the eight-lane builds (HALLVERB_TARGET_WIDE) are
// AVX2 and AVX-512.
//
// No include guard: once per translation unit, by design.
#if defined(HALLVERB_TARGET_AVX512)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512vl,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl,avx512dq")
#endif
#define HALLVERB_TARGET avx512
#define HALLVERB_TARGET_WIDE 1
#elif defined(HALLVERB_TARGET_AVX2)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define HALLVERB_TARGET avx2
#define HALLVERB_TARGET_WIDE 1
#else
#define HALLVERB_TARGET sse2
#endif
