#!/usr/bin/env bash
# Starts the game in a window; where no window can be opened, plays the demo headless instead.
set -uo pipefail
bin=${1:-build/release/rangeday}
shift || true
"$bin" "$@"
status=$?
if [[ $status -eq 2 || $status -eq 3 ]]; then
    echo "No window could be opened here; playing the demo headless instead (trace: build/demo-trace.jsonl)."
    "$bin" --headless --scene Demo --script content/scripts/demo.txt \
        --settings build/demo-settings.json --events build/demo-trace.jsonl
    echo "Done: $(wc -l < build/demo-trace.jsonl) events in build/demo-trace.jsonl"
fi
