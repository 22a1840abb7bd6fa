#!/usr/bin/env bash
# The checks that need their own instrumented build trees: kept to the small
# targets that need them, since each tree compiles the framework again.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# Parameter callbacks racing the audio thread, under ThreadSanitizer.
tsan_flags="-fsanitize=thread"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DMORROWGLASS_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$tsan_flags" -DCMAKE_CXX_FLAGS="$tsan_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$tsan_flags" -DCMAKE_SHARED_LINKER_FLAGS="$tsan_flags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$tsan_flags"
cmake --build build-tsan -j "$jobs" --target plugin_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    build-tsan/tests/plugin/plugin_tests --gtest_filter='Concurrency*:CutEQ*'

# State blocks from hostile project files, fuzzed for a bounded time.
fuzz_flags="-fsanitize=fuzzer-no-link,address"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DMORROWGLASS_BUILD_BENCH=OFF \
    -DMORROWGLASS_BUILD_FUZZERS=ON -DCMAKE_C_FLAGS="$fuzz_flags" -DCMAKE_CXX_FLAGS="$fuzz_flags"
cmake --build build-fuzz -j "$jobs" --target state_fuzzer
mkdir -p build-fuzz/corpus
cp tests/fuzz/corpus/* build-fuzz/corpus/
build-fuzz/tests/fuzz/state_fuzzer -max_total_time="${FUZZ_SECONDS:-120}" -rss_limit_mb=2048 -timeout=10 \
    build-fuzz/corpus
