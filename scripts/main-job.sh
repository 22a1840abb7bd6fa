#!/usr/bin/env bash
# Fresh machine to working plug-in: packages, Release build, installation of
# the VST3 bundle into ~/.vst3 and the LV2 bundle into ~/.lv2 (the folders
# Linux hosts search), then the command-line host run on the installed copies.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Only what the main job runs: the plug-in's bundles and the command-line
# tool. The tests and benchmarks are built by the test command.
main_job_targets=(
    MorrowglassHall_VST3
    MorrowglassHall_LV2
    morrowglass
)
scripts/build.sh "${main_job_targets[@]}"

# Replaces the installed copy of a bundle with the one just built.
install_bundle() {
    local built=$1 install_dir=$2
    local name
    name=$(basename "$built")
    mkdir -p "$install_dir"
    rm -rf "${install_dir:?}/$name"
    cp -R "$built" "$install_dir/"
    echo "Installed $install_dir/$name"
}

bundle_name="Morrowglass Hall Reverb.vst3"
install_dir="$HOME/.vst3"
install_bundle "build/MorrowglassHall_artefacts/Release/VST3/$bundle_name" "$install_dir"
lv2_bundle="$HOME/.lv2/morrowglass-hall.lv2"
# Bundles of earlier versions were named after the product; two bundles of one
# plug-in URI on the search path would leave hosts to pick one of them.
rm -rf "$HOME/.lv2/Morrowglass Hall Reverb.lv2"
install_bundle "build/MorrowglassHall_artefacts/Release/LV2/morrowglass-hall.lv2" "$HOME/.lv2"

build/tools/morrowglass info "$install_dir/$bundle_name"
build/tools/morrowglass info "$lv2_bundle"

# The main job itself: the bundled demo phrase through the fresh instance's
# default hall, and the picture of that hall's impulse response.
mkdir -p out
build/tools/morrowglass render Resources/demo/demo.wav out/demo-default-hall.wav --plugin "$install_dir/$bundle_name"
build/tools/morrowglass ir out/default-hall-ir.wav --png out/default-hall-ir.png --plugin "$install_dir/$bundle_name"
echo
echo "Demo through the default hall: $PWD/out/demo-default-hall.wav"
echo "Impulse response:              $PWD/out/default-hall-ir.wav"
echo "Impulse response picture:      $PWD/out/default-hall-ir.png"
echo "VST3 plug-in:                  $install_dir/$bundle_name"
echo "LV2 plug-in:                   $lv2_bundle"
