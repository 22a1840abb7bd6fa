// Closes the region lane_target_begin.h opened. No include guard: once per
// translation unit, by design.
#if defined(HALLVERB_TARGET_WIDE)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
