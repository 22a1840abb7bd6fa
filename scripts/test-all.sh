#!/usr/bin/env bash
# Fresh machine to the whole test suite: packages and the Release build; the
# parameter hand-over under ThreadSanitizer, the editor's lifetime tests under
# AddressSanitizer and a bounded fuzzing run of the state reader; then every
# unit and end-to-end test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
scripts/tsan-checks.sh
scripts/asan-checks.sh
scripts/fuzz-state.sh
# The editor tests need a display: a virtual one, 24-bit like a real desktop.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build --output-on-failure -j "$(nproc)"
