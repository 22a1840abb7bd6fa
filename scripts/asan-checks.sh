#!/usr/bin/env bash
# The editor's lifetime tests (a label reset posted after the editor closed,
# look-and-feels detached before the controls go, preset dialogs that go once
# answered), the state and preset readers and the preset session in an
# AddressSanitizer build of the plug-in's unit tests, in a tree of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

asan_flags="-fsanitize=address -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DMORROWGLASS_BUILD_BENCH=OFF -DMORROWGLASS_HARDENING=OFF \
    -DCMAKE_C_FLAGS="$asan_flags" -DCMAKE_CXX_FLAGS="$asan_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$asan_flags" -DCMAKE_SHARED_LINKER_FLAGS="$asan_flags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$asan_flags"
cmake --build build-asan -j "$(nproc)" --target plugin_tests
ASAN_OPTIONS="detect_leaks=0" build-asan/tests/plugin/plugin_tests --gtest_filter='Editor*:LookAndFeel*:State*:Preset*:HallSelector*:EditHistory*'
