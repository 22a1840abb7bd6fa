#!/usr/bin/env bash
# Installs every Debian package the project needs, and those named as
# arguments. Idempotent and non-interactive: packages already present are
# left alone.
set -euo pipefail

packages=(
    build-essential cmake pkg-config patch
    libgtest-dev libbenchmark-dev
    juce-modules-source
    xvfb xauth libxtst-dev
    # libxcomposite-dev: editor pictures larger than the virtual screen are
    # read from the window's own storage (the Composite extension).
    libxcomposite-dev
    clang libclang-rt-14-dev
    # llvm-symbolizer, so a crash the fuzzer finds prints functions and
    # lines rather than raw addresses (clang only recommends it).
    llvm-14
    dpkg-dev file serdi
    # The Debian package: its manual page (help2man) and its check (lintian).
    help2man lintian
    # The LV2 bundle's checks: the validator (lv2_validate, which runs sordi's
    # sord_validate) and lilv's lv2info and lv2apply.
    lv2-dev sordi lilv-utils
    # valgrind: scripts/bench-instructions.sh counts instructions with it.
    valgrind
    # sox: the end-to-end tests read the tool's WAV files with soxi.
    sox
    # The reverbs Linux users already have, hosted beside the product by
    # bench/peer_bench (scripts/bench-peers.sh, and a ctest that checks the
    # host still loads them all): REV1 (rev-plugins), GVerb (swh-plugins) and
    # TAP Reverberator (tap-plugins) as LADSPA, Calf Reverb (calf-plugins) as
    # LV2. The host is plain C++ on lilv (liblilv-dev) and the LADSPA header
    # (ladspa-sdk, which also brings analyseplugin).
    rev-plugins swh-plugins tap-plugins calf-plugins
    liblilv-dev ladspa-sdk
)

# Packages a script needs beyond these are named as arguments
# (scripts/daw-check.sh: ardour).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

# sudo resets the environment, so the front end is set on its command line:
# an exported variable would not reach apt-get for a non-root user.
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get)
if [ "$(id -u)" -ne 0 ]; then
    apt_get=(sudo DEBIAN_FRONTEND=noninteractive apt-get)
fi

"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
