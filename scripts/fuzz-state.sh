#!/usr/bin/env bash
# Fuzzes the state reader with libFuzzer in its own clang build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# State blocks from hostile project files, fuzzed for a bounded time.
fuzz_flags="-fsanitize=fuzzer-no-link,address"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DMORROWGLASS_BUILD_BENCH=OFF -DMORROWGLASS_HARDENING=OFF \
    -DMORROWGLASS_BUILD_FUZZERS=ON -DCMAKE_C_FLAGS="$fuzz_flags" -DCMAKE_CXX_FLAGS="$fuzz_flags"
cmake --build build-fuzz -j "$jobs" --target state_fuzzer
mkdir -p build-fuzz/corpus
cp tests/fuzz/corpus/* build-fuzz/corpus/
# A crash report names functions and lines only with a symbolizer; clang's
# runtime looks for the unversioned name, which llvm-14 installs elsewhere.
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
build-fuzz/tests/fuzz/state_fuzzer -max_total_time="${FUZZ_SECONDS:-120}" -rss_limit_mb=2048 -timeout=10 \
    build-fuzz/corpus
