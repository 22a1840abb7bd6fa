#!/usr/bin/env bash
# Fresh machine to working plug-in: packages, Release build, installation of
# the bundle into ~/.vst3, then the command-line host run on the installed copy.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Only what the main job runs: the plug-in's bundle and the command-line tool.
# The tests and benchmarks are built by the test command.
main_job_targets=(
    MorrowglassHall_VST3
    morrowglass
)
scripts/build.sh "${main_job_targets[@]}"

bundle_name="Morrowglass Hall Reverb.vst3"
install_dir="$HOME/.vst3"
mkdir -p "$install_dir"
rm -rf "${install_dir:?}/$bundle_name"
cp -R "build/MorrowglassHall_artefacts/Release/VST3/$bundle_name" "$install_dir/"
echo "Installed $install_dir/$bundle_name"

build/tools/morrowglass info "$install_dir/$bundle_name"

# The main job itself: the bundled demo phrase through the fresh instance's
# default hall, and the picture of that hall's impulse response.
mkdir -p out
build/tools/morrowglass render Resources/demo/demo.wav out/demo-default-hall.wav --plugin "$install_dir/$bundle_name"
build/tools/morrowglass ir out/default-hall-ir.wav --png out/default-hall-ir.png --plugin "$install_dir/$bundle_name"
echo
echo "Demo through the default hall: $PWD/out/demo-default-hall.wav"
echo "Impulse response:              $PWD/out/default-hall-ir.wav"
echo "Impulse response picture:      $PWD/out/default-hall-ir.png"
