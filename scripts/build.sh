#!/usr/bin/env bash
# Configures and builds the Release tree in ./build (or $BUILD_DIR): the
# targets named as arguments, or every target when none is named.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
