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
# frame processed, tail included. Runs at warmth 0 and 50 % with the engine's
# fastest loops for this processor and prints the total, the two engines
# alone and the stages the count can name (stages the compiler inlined into
# the processor are part of "rest of the processor"); then the totals at
# warmth 0 with the SSE2 loops (the x86-64 baseline) and the scalar ones.
# A count of 0 means the symbol was not found and is an error.
#
# With --blocks it also prints the whole processBlock per frame at blocks 32,
# 64, 512 and 4096 (warmth 0, fastest loops), the measure of how flat the cost
# is over block sizes; with --settings the instructions one settings change
# costs (the decay moved before every block at block 64: applySettings'
# inclusive count divided by the number of changes).
#
# Builds the Release tree in ./build (or $BUILD_DIR) if needed. CPU-heavy for a
# minute or two: on a shared machine run it under the build lock.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
with_blocks=false
with_settings=false
for arg in "$@"; do
    case $arg in
    --blocks) with_blocks=true ;;
    --settings) with_settings=true ;;
    *) echo "usage: $0 [--blocks] [--settings]" >&2; exit 2 ;;
    esac
done

scripts/install-deps.sh
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" -j "$(nproc)" --target instruction_render

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inclusive count of the function whose name contains $2, from the annotated
# profile $1; 0 when it is absent. With debug information a function is
# listed once per source file it inlines from; its own total is the largest.
inclusive() {
    awk -v name="$2" '
        {
            count = $1
            gsub(",", "", count)
            if (count !~ /^[0-9]+$/) next
            line = $0
            sub(/^ *[0-9,]+ +(\([ 0-9.%]+\) +)?/, "", line)
            if (line ~ /^=>/) next
            sub(/^[^:]*:/, "", line)
            if (index(line, name) > 0 && count + 0 > best) best = count + 0
        }
        END { printf "%.0f\n", best }' "$1"
}

per_frame() {
    awk -v n="$1" -v frames="$2" 'BEGIN { printf "%8.1f", n / frames }'
}

# One render under callgrind: kernels $1, warmth $2 %; $3 = full for the whole
# table, else the totals only. Returns 2 when the kernels are not available.
measure() {
    local kernels=$1 warmth=$2 detail=$3
    local profile="$work/callgrind.$kernels.$warmth"
    if ! valgrind --tool=callgrind --callgrind-out-file="$profile" \
        --toggle-collect='MorrowglassHallAudioProcessor::processBlock(*' \
        "$build_dir/bench/instruction_render" --warmth "$warmth" --kernels "$kernels" \
        >"$work/render" 2>"$work/valgrind"; then
        if grep -q "has no $kernels loops" "$work/valgrind"; then
            echo "kernels $kernels: not available in this build or on this processor"
            return 0
        fi
        echo "kernels $kernels, warmth $warmth %: the render failed:" >&2
        cat "$work/valgrind" >&2
        return 1
    fi
    local frames
    frames=$(awk '$1 == "frames" { print $2 }' "$work/render")
    kernels=$(awk '$1 == "kernels" { print $2 }' "$work/render")
    callgrind_annotate --inclusive=yes --threshold=100 "$profile" >"$work/annotated"
    local a="$work/annotated"

    local total
    total=$(inclusive "$a" 'MorrowglassHallAudioProcessor::processBlock(')
    if [ -z "$frames" ] || [ "$frames" -le 0 ] || [ "$total" -le 0 ]; then
        echo "kernels $kernels, warmth $warmth %: no instructions collected inside processBlock (symbol not found?)" >&2
        cat "$work/valgrind" >&2
        return 1
    fi

    local early late
    early=$(inclusive "$a" 'hallverb::earlyref_f::processreplace(')
    late=$(inclusive "$a" 'hallverb::fdnrev2_f::processreplace(')
    echo "kernels $kernels, warmth $warmth %: $frames frames, $total instructions in processBlock"
    echo "  $(per_frame "$total" "$frames")  instructions per stereo frame, whole processBlock"
    echo "  $(per_frame $((early + late)) "$frames")  engines alone (early reflections + late reverb)"
    [ "$detail" = full ] || return 0

    local taps chains modulation diffusion network wander cutIn cutOut wetPass warm
    taps=$(inclusive "$a" '::runTapSums<')
    chains=$(inclusive "$a" '::earlyOutputChains(')
    modulation=$(inclusive "$a" '::lateModulation(')
    diffusion=$(inclusive "$a" '::lateDiffusion(')
    network=$(inclusive "$a" '::lateNetwork(')
    wander=$(inclusive "$a" '::lateWanderAndMix(')
    cutIn=$(inclusive "$a" 'CutEQ<float, true>::')
    cutOut=$(inclusive "$a" 'CutEQ<float, false>::')
    wetPass=$(inclusive "$a" 'wetstages::runInOnePass(')
    warm=$(inclusive "$a" 'AnalogWarmth<float>::')
    echo "  $(per_frame "$early" "$frames")    early reflections"
    if [ "$taps" -gt 0 ]; then
        echo "  $(per_frame "$taps" "$frames")      tap sums"
        echo "  $(per_frame "$chains" "$frames")      pre-delay, cross delays, output chains"
    fi
    echo "  $(per_frame "$late" "$frames")    late reverb"
    if [ "$network" -gt 0 ]; then
        echo "  $(per_frame "$modulation" "$frames")      oscillators, read offsets and DC blockers"
        echo "  $(per_frame "$diffusion" "$frames")      input diffusers"
        echo "  $(per_frame "$network" "$frames")      shelves, loop allpasses, Hadamard, lines"
        echo "  $(per_frame "$wander" "$frames")      wander, output filters, pre-delay, mix"
    fi
    # A stage is counted from its outermost function the profile names (the
    # largest inclusive count matching); stages the compiler inlined have no
    # count of their own and are part of the rest.
    # The output cut filters run inside the single pass over the wet path's
    # last stages while no cutoff glides; as a pass of their own otherwise.
    [ $((cutIn + cutOut)) -gt 0 ] && echo "  $(per_frame $((cutIn + cutOut)) "$frames")    cut filters as a pass of their own (input; output while gliding)"
    [ "$wetPass" -gt 0 ] && echo "  $(per_frame "$wetPass" "$frames")    output cut filters, focus ducker and air shelf in one pass"
    [ "$warm" -gt 0 ] && echo "  $(per_frame "$warm" "$frames")    warmth"
    echo "  $(per_frame $((total - early - late - cutIn - cutOut - wetPass - warm)) "$frames")    rest of the processor (gains, cuts, focus, air, mix, ...)"
}

# The whole processBlock per frame at block size $1 (warmth 0, fastest loops).
measure_block() {
    local block=$1
    local profile="$work/callgrind.block.$block"
    valgrind --tool=callgrind --callgrind-out-file="$profile" \
        --toggle-collect='MorrowglassHallAudioProcessor::processBlock(*' \
        "$build_dir/bench/instruction_render" --block "$block" >"$work/render" 2>"$work/valgrind" || {
        cat "$work/valgrind" >&2
        return 1
    }
    local frames total
    frames=$(awk '$1 == "frames" { print $2 }' "$work/render")
    callgrind_annotate --inclusive=yes --threshold=100 "$profile" >"$work/annotated"
    total=$(inclusive "$work/annotated" 'MorrowglassHallAudioProcessor::processBlock(')
    echo "  block $(printf '%4d' "$block"): $(per_frame "$total" "$frames")  instructions per stereo frame"
}

# One settings change: the decay moved before every block of 64 frames.
measure_settings() {
    local profile="$work/callgrind.settings"
    valgrind --tool=callgrind --callgrind-out-file="$profile" \
        --toggle-collect='MorrowglassHallAudioProcessor::processBlock(*' \
        "$build_dir/bench/instruction_render" --block 64 --automate-decay >"$work/render" 2>"$work/valgrind" || {
        cat "$work/valgrind" >&2
        return 1
    }
    local frames changes total apply
    frames=$(awk '$1 == "frames" { print $2 }' "$work/render")
    changes=$(awk '$1 == "changes" { print $2 }' "$work/render")
    callgrind_annotate --inclusive=yes --threshold=100 "$profile" >"$work/annotated"
    total=$(inclusive "$work/annotated" 'MorrowglassHallAudioProcessor::processBlock(')
    apply=$(inclusive "$work/annotated" 'MorrowglassHallAudioProcessor::applySettings(')
    if [ "$apply" -le 0 ]; then
        echo "settings: applySettings not found in the profile" >&2
        return 1
    fi
    echo "decay moved before every block of 64 frames: $changes changes"
    echo "  $(per_frame "$apply" "$changes")  instructions per settings change (applySettings)"
    echo "  $(per_frame "$total" "$frames")  instructions per stereo frame, whole processBlock"
}

# The engine runs its fastest loops unless told otherwise: under valgrind,
# which shows the program no AVX-512, the AVX2 ones where the processor has
# AVX2. The other builds are counted too, for processors without AVX2 and for
# the scalar reference.
status=0
for warmth in 0 50; do
    measure best "$warmth" full || status=1
done
for kernels in sse2 scalar; do
    measure "$kernels" 0 full || status=1
done
if $with_blocks; then
    echo "by block size (warmth 0, fastest loops):"
    for block in 32 64 512 4096; do
        measure_block "$block" || status=1
    done
fi
if $with_settings; then
    measure_settings || status=1
fi
exit $status
