#!/usr/bin/env bash
# The product beside the reverbs Linux users already have: REV1
# (rev-plugins), GVerb (swh-plugins), TAP Reverberator (tap-plugins) and Calf
# Reverb (calf-plugins), installed from Debian, and the built LV2 bundle at
# warmth 0 and 50 %, all in one block host (build/bench/peer_bench) with the
# same 48 kHz stereo noise, in alternating rounds, pinned to one core. Prints
# each one's CPU time per frame of the processing loop, its multiple of real
# time, and the product's time divided by each peer's.
#
# usage: scripts/bench-peers.sh [--block N] [--seconds S] [--rounds R] [--cpu C]
#   defaults: block 512, 9 rounds of 10 s, the last core.
#
# Builds the Release tree in ./build (or $BUILD_DIR) if needed. CPU-heavy for
# a few seconds: on a shared machine run it under the build lock.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
cpu=$(($(nproc) - 1))
bench_args=()
while [ $# -gt 0 ]; do
    case $1 in
    --block | --seconds | --rounds)
        [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
        bench_args+=("$1" "$2")
        shift 2
        ;;
    --cpu)
        [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
        cpu=$2
        shift 2
        ;;
    *)
        echo "usage: $0 [--block N] [--seconds S] [--rounds R] [--cpu C]" >&2
        exit 2
        ;;
    esac
done

# The peers, lilv and the LADSPA header are in the project's package list
# (the test suite checks that the host still loads them all).
scripts/install-deps.sh
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" -j "$(nproc)" --target peer_bench MorrowglassHall_LV2

bundle="$build_dir/MorrowglassHall_artefacts/Release/LV2/morrowglass-hall.lv2"
echo "packages: $(dpkg-query -W -f='${Package} ${Version}  ' rev-plugins swh-plugins tap-plugins calf-plugins)"
echo "processor: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
taskset -c "$cpu" "$build_dir/bench/peer_bench" --bundle "$bundle" "${bench_args[@]}"
