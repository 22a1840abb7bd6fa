#!/usr/bin/env bash
# Parameter callbacks racing the audio thread, in a ThreadSanitizer build of
# the plug-in's unit tests (its own tree: the framework is compiled again).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)


tsan_flags="-fsanitize=thread"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DMORROWGLASS_BUILD_BENCH=OFF -DMORROWGLASS_HARDENING=OFF \
    -DCMAKE_C_FLAGS="$tsan_flags" -DCMAKE_CXX_FLAGS="$tsan_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$tsan_flags" -DCMAKE_SHARED_LINKER_FLAGS="$tsan_flags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$tsan_flags"
cmake --build build-tsan -j "$jobs" --target plugin_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    build-tsan/tests/plugin/plugin_tests --gtest_filter='Concurrency*:CutEQ*'
