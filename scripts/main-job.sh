#!/usr/bin/env bash
# Fresh machine to working plug-in: packages, Release build, installation of
# the bundle into ~/.vst3, then the command-line host run on the installed copy.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

bundle_name="Morrowglass Hall Reverb.vst3"
install_dir="$HOME/.vst3"
mkdir -p "$install_dir"
rm -rf "${install_dir:?}/$bundle_name"
cp -R "build/MorrowglassHall_artefacts/Release/VST3/$bundle_name" "$install_dir/"
echo "Installed $install_dir/$bundle_name"

build/tools/morrowglass info "$install_dir/$bundle_name"
