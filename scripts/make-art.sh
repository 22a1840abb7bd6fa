#!/bin/sh
# Re-draws the editor's background art into Resources/ with the art generator.
# Usage: scripts/make-art.sh [build directory]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target morrowglass_artgen -j2
"$build/tools/morrowglass_artgen" "$root/Resources"
