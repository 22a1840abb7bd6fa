// Compiles a lane body with AVX2 encodings, or with AVX-512 ones where the
// including file defines HALLVERB_LANES_BODY_WITH_AVX512, for the loops
// chosen at run time (kernel_path.h). The including file names the body in
// HALLVERB_LANES_BODY_FILE and includes every header the body needs first:
// the target applies only after those headers, so no inline function of
// theirs is ever emitted with these instructions for the rest of the program
// to pick. The lanes and their operations are those of the SSE2 build; the
// three-operand encodings save the register copies SSE2 needs, and the
// AVX-512 build adds sixteen more registers and a one-instruction flush.
//
// No include guard: each wide translation unit includes this once, for its
// own body.
#if defined(HALLVERB_LANES_AVX2)
#if defined(HALLVERB_LANES_BODY_WITH_AVX512)
// The sets of HALLVERB_AVX512_TARGET (lanes.h), spelled out: pragmas take
// no macros.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512vl,avx512dq"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512vl,avx512dq")
#endif
#define HALLVERB_LANES_ISA avx512
#define HALLVERB_LANES_BODY_AVX512 1
#else
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define HALLVERB_LANES_ISA avx2
#endif
#define HALLVERB_LANES_BODY_AVX2 1
#include HALLVERB_LANES_BODY_FILE
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
