#!/usr/bin/env bash
# Fresh machine to the whole test suite: packages, Release build, ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
