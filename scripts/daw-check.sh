#!/usr/bin/env bash
# The plug-in in a real host: Debian's Ardour 7, headless. For each format
# (LV2, VST3) it builds a session with ardour7-lua on the Dummy backend (no
# display, no JACK): a stereo track with the plug-in, checks that the fresh
# controls show the plug-in's defaults and no internal parameter, chooses a
# hall and sets values, saves; puts the demo phrase on the track as a region
# (Ardour 7.3's Lua cannot import audio, so the session file is edited),
# reopens the session and checks that its controls show what was saved, and
# exports it with ardour7-export. The two formats' controls must agree and
# their exports must hold the same bits; so must the export of a session saved
# with version 1.6.0 of the LV2 bundle (scripts/daw-check/lv2-1.6.0) with the
# same settings.
#
# Ardour runs with a home folder of its own in the work folder, where the
# built bundles are installed; nothing is installed for the user. Ardour does
# not scan VST3 bundles by itself: its ardour-vst3-scanner indexes the bundle
# first. ardour7-export now and then crashes (with no plug-in loaded at all)
# or hangs; such an export is run again (up to 3 times), and the output says
# so.
#
# usage: scripts/daw-check.sh [WORK_FOLDER]   (default: build/daw-check)
set -euo pipefail
cd "$(dirname "$0")/.."

here=$PWD
work=${1:-build/daw-check}
mkdir -p "$work"
work=$(cd "$work" && pwd)

scripts/install-deps.sh ardour python3
scripts/build.sh MorrowglassHall_VST3 MorrowglassHall_LV2

artefacts=build/MorrowglassHall_artefacts/Release
vst3_bundle="$artefacts/VST3/Morrowglass Hall Reverb.vst3"
lv2_bundle="$artefacts/LV2/morrowglass-hall.lv2"

rm -rf "${work:?}"/*
export HOME="$work/home"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
cp -R "$vst3_bundle" "$HOME/.vst3/"
cp -R "$lv2_bundle" "$HOME/.lv2/"
# Only the bundles above: no LV2 plug-in installed on the system elsewhere.
export LV2_PATH="$HOME/.lv2:/usr/lib/lv2"

# Ardour keeps a scanned bundle's time in whole seconds and rescans (which it
# does not do here) a bundle that looks newer: the copy gets a whole-second time.
find "$HOME/.vst3" -exec touch -h -d "@$(($(date +%s) - 10))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/$(basename "$vst3_bundle")"

# One export; a run that crashes, hangs (3 minutes for a 10 s session) or
# writes nothing is tried again, twice at most, and reported.
export_session() {
    local folder=$1 output=$2 attempt result reason
    for attempt in 1 2 3; do
        rm -f "$output"
        result=0
        timeout -k 10 180 ardour7-export -b float -o "$output" "$folder" "$(basename "$folder")" > "$output.log" 2>&1 || result=$?
        if [ "$result" -eq 0 ] && [ -s "$output" ]; then
            [ "$attempt" -gt 1 ] && echo "  (export succeeded on attempt $attempt)"
            return 0
        fi
        case $result in
            0) reason="no file written" ;;
            124|137) reason="hung, stopped after 3 minutes" ;;
            *) reason="exit status $result" ;;
        esac
        echo "  ardour7-export failed on attempt $attempt ($reason): $(tail -n 1 "$output.log")"
    done
    return 1
}

# Nor does ardour7-export always repeat itself. Under load, now and then one
# export of a session starts 16 frames off, or comes out slightly different
# from the first reflection on, or carries a few corrupted samples (such runs
# also end in heap-corruption aborts of ardour7-export); the plug-in's builds
# from before and after its engine's restructuring behave alike. So a session
# is exported until two of its exports hold the same bits (four at most): that
# export is the one checked, and any that differed are kept and named.
export_agreed() {
    local folder=$1 output=$2 attempt earlier
    local stem=${output%.wav}
    for attempt in 1 2 3 4; do
        export_session "$folder" "$stem-$attempt.wav" || return 1
        for earlier in $(seq 1 $((attempt - 1))); do
            if python3 scripts/daw-check/compare_exports.py "$stem-$earlier.wav" "$stem-$attempt.wav" > /dev/null; then
                mv "$stem-$attempt.wav" "$output"
                rm -f "$stem-$earlier.wav"
                [ "$attempt" -gt 2 ] && echo "  (exports of this session differed; kept: $(ls "$stem"-[0-9].wav | tr '\n' ' '))"
                return 0
            fi
        done
    done
    echo "  no two of four exports of $(basename "$folder") agree"
    return 1
}

status=0
for format in LV2 VST3; do
    session="$work/$format-session"
    echo "=== $format"
    MODE=build FORMAT=$format SESSION=$session ardour7-lua "$here/scripts/daw-check/session.lua" > "$work/$format.log" 2>&1 \
        || { echo "building the $format session failed:"; tail -n 20 "$work/$format.log"; exit 1; }
    python3 scripts/daw-check/place_region.py "$session" Resources/demo/demo.wav 6
    MODE=reopen FORMAT=$format SESSION=$session ardour7-lua "$here/scripts/daw-check/session.lua" >> "$work/$format.log" 2>&1 \
        || { echo "reopening the $format session failed:"; tail -n 20 "$work/$format.log"; exit 1; }
    export_agreed "$session" "$work/$format.wav" || { echo "exporting the $format session failed"; exit 1; }
    echo "  exported $work/$format.wav"
done

# A session Ardour 7 saved with version 1.6.0 of the LV2 bundle (whose
# parameters were properties, in a bundle named after the product): the same
# hall and values, so it must play as the session above.
echo "=== LV2 session saved with 1.6.0"
old_session="$work/lv2-1.6.0"
cp -R scripts/daw-check/lv2-1.6.0 "$old_session"
mkdir -p "$old_session"/{interchange/lv2-1.6.0/audiofiles,interchange/lv2-1.6.0/midifiles,peaks,analysis,dead,export,externals}
python3 scripts/daw-check/place_region.py "$old_session" Resources/demo/demo.wav 6
MODE=reopen FORMAT=LV2 SESSION=$old_session ardour7-lua "$here/scripts/daw-check/session.lua" > "$work/lv2-1.6.0.log" 2>&1 \
    || { echo "reopening the 1.6.0 session failed:"; tail -n 20 "$work/lv2-1.6.0.log"; exit 1; }
export_agreed "$old_session" "$work/lv2-1.6.0.wav" || { echo "exporting the 1.6.0 session failed"; exit 1; }
python3 scripts/daw-check/compare_exports.py "$work/lv2-1.6.0.wav" "$work/LV2.wav" || status=1
echo "  (its controls show the defaults: the session holds no values for ports 1.6.0 did not have)"

echo "=== Controls"
python3 scripts/daw-check/check_controls.py "$work" || status=1
echo "=== Exports"
python3 scripts/daw-check/compare_exports.py "$work/LV2.wav" "$work/VST3.wav" || status=1

echo
[ "$status" -eq 0 ] && echo "Ardour check passed for LV2 and VST3" || echo "Ardour check FAILED"
exit "$status"
