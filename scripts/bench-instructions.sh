#!/usr/bin/env bash
# Instructions per stereo frame of the processor's processBlock, counted by
# callgrind: the measure of the audio path's cost that does not move with the
# load of a shared machine (wall-clock figures swing by 1.5x there, instruction
# counts do not).
#
# build/bench/instruction_render renders 10 s of 48 kHz stereo noise at
# -12 dBFS, gated 0.5 s on / 0.5 s off, plus the tail, at block 512 with the
# default settings; collection runs only inside
# MorrowglassHallAudioProcessor::processBlock. The count is divided by every
# frame processed, tail included. Runs twice, warmth 0 and 50 %, and prints the
# total, the two engines alone and the stages the count can name (stages the
# compiler inlined into the processor are part of "rest of the processor").
#
# Builds the Release tree in ./build (or $BUILD_DIR) if needed. CPU-heavy for a
# minute or two: on a shared machine run it under the build lock.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}

scripts/install-deps.sh
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" -j "$(nproc)" --target instruction_render

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inclusive count of the first function whose name starts with $2, from the
# annotated profile $1; 0 when it is absent. With debug information a function
# is listed once per source file it inlines from; its own total is the largest.
inclusive() {
    awk -v name="$2" '
        {
            count = $1
            gsub(",", "", count)
            if (count !~ /^[0-9]+$/) next
            line = $0
            sub(/^ *[0-9,]+ +(\([ 0-9.%]+\) +)?/, "", line)
            sub(/^[^:]*:/, "", line)
            if (index(line, name) == 1 && count + 0 > best) best = count + 0
        }
        END { printf "%.0f\n", best }' "$1"
}

per_frame() {
    awk -v n="$1" -v frames="$2" 'BEGIN { printf "%8.1f", n / frames }'
}

status=0
for warmth in 0 50; do
    profile="$work/callgrind.$warmth"
    valgrind --tool=callgrind --callgrind-out-file="$profile" \
        --toggle-collect='MorrowglassHallAudioProcessor::processBlock(*' \
        "$build_dir/bench/instruction_render" --warmth "$warmth" >"$work/render.$warmth" 2>"$work/valgrind.$warmth"
    frames=$(awk '$1 == "frames" { print $2 }' "$work/render.$warmth")
    callgrind_annotate --inclusive=yes --threshold=100 "$profile" >"$work/annotated.$warmth"

    total=$(inclusive "$work/annotated.$warmth" 'MorrowglassHallAudioProcessor::processBlock(')
    if [ -z "$frames" ] || [ "$frames" -le 0 ] || [ "$total" -le 0 ]; then
        echo "warmth $warmth %: no instructions collected inside processBlock (symbol not found?); see:" >&2
        cat "$work/valgrind.$warmth" >&2
        status=1
        continue
    fi

    early=$(inclusive "$work/annotated.$warmth" 'hallverb::earlyref_f::processreplace(')
    late=$(inclusive "$work/annotated.$warmth" 'hallverb::fdnrev2_f::processreplace(')
    cutIn=$(inclusive "$work/annotated.$warmth" 'CutEQ<float, true>::processBlock(')
    cutOut=$(inclusive "$work/annotated.$warmth" 'CutEQ<float, false>::processBlock(')
    warm=$(inclusive "$work/annotated.$warmth" 'AnalogWarmth<float>::processBlock(')
    cuts=$((cutIn + cutOut))
    rest=$((total - early - late - cuts - warm))

    echo "warmth $warmth %: $frames frames, $total instructions in processBlock"
    echo "  $(per_frame "$total" "$frames")  instructions per stereo frame, whole processBlock"
    echo "  $(per_frame $((early + late)) "$frames")  engines alone (early reflections + late reverb)"
    echo "  $(per_frame "$early" "$frames")    early reflections"
    echo "  $(per_frame "$late" "$frames")    late reverb"
    echo "  $(per_frame "$cuts" "$frames")    cut filters (input and output)"
    echo "  $(per_frame "$warm" "$frames")    warmth"
    echo "  $(per_frame "$rest" "$frames")    rest of the processor (gains, mix, focus, air, ...)"
done
exit $status
