#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and
# non-interactive: packages already present are left alone.
set -euo pipefail

packages=(
    build-essential cmake pkg-config patch
    libgtest-dev libbenchmark-dev
    juce-modules-source
    xvfb xauth
    clang libclang-rt-14-dev
    dpkg-dev file serdi
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
