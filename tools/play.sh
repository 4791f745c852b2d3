#!/usr/bin/env bash
# Starts the game in a window. Where no display can be opened, plays the AK47 demo headless
# instead and saves its screenshots, so the game can be seen on any machine.
set -uo pipefail
bin=${1:-build/release/rangeday}
shift || true
"$bin" "$@"
status=$?
if [[ $status -eq 3 ]]; then
    out=build/screenshots
    mkdir -p "$out"
    echo "No display here: playing the AK47 demo headless instead."
    "$bin" --headless --scene AK47 --script content/scripts/ak47_pictures.txt \
        --settings build/demo-settings.json --events build/demo-trace.jsonl --screenshots "$out"
    status=$?
    echo "Screenshots in $out/, trace in build/demo-trace.jsonl"
fi
exit $status
