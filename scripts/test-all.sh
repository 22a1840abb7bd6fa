#!/usr/bin/env bash
# Fresh machine to the whole test suite: packages and the Release build; the
# parameter hand-over under ThreadSanitizer, the editor's lifetime tests under
# AddressSanitizer and a bounded fuzzing run of the state reader; both formats
# in Ardour; then every unit and end-to-end test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

# A header before each stage with the time since the start and how long the
# previous stage took, so a slow or failing run shows where its time went.
started=$SECONDS
stage_started=$SECONDS
stage_name=""
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
stage() {
    local now=$SECONDS
    echo
    printf '=== [%s] %s' "$(minutes $((now - started)))" "$1"
    [ -n "$stage_name" ] && printf '  (%s took %s)' "$stage_name" "$(minutes $((now - stage_started)))"
    echo
    stage_name=$1
    stage_started=$now
}

stage "Debian packages"
scripts/install-deps.sh
stage "Release build"
scripts/build.sh
stage "ThreadSanitizer build and checks"
scripts/tsan-checks.sh
stage "AddressSanitizer build and checks"
scripts/asan-checks.sh
stage "Fuzzing the state reader"
scripts/fuzz-state.sh
stage "Both formats in Ardour 7 (scripts/daw-check.sh)"
scripts/daw-check.sh
stage "Unit and end-to-end tests (ctest)"
# The editor tests need a display: a virtual one, 24-bit like a real desktop.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build --output-on-failure -j "$(nproc)"
