#!/usr/bin/env bash
# Runs the debris world's program built for the host (on Debian's binary rigid-body library) and
# for wasm32 (on the library built from Debian's source package, under node) and compares what
# they print, which is every pose in hexadecimal floating point: the same physics prints the
# same text.
#
#   tools/wasm-debris.sh NATIVE_PROGRAM WASM_PROGRAM [STEPS]
#
# Exit status 0 when both print the same, 1 when they differ (the first difference is shown),
# 2 when a program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:?native program}
wasm=${2:?wasm program}
steps=${3:-600}

for program in "$native" "$wasm"; do
    [[ -f "$program" ]] || { echo "wasm-debris: no program $program (make wasm-debris builds both)" >&2; exit 2; }
done
command -v node >/dev/null || { echo "wasm-debris: needs node 20 or later to run $wasm" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$native" "$steps" >"$out/native"
RANGEDAY_WASM="$wasm" tools/rangeday-wasi "$steps" >"$out/wasm"

poses=$(grep -c -v '^bodies' "$out/native" || true)
if cmp -s "$out/native" "$out/wasm"; then
    echo "wasm-debris: the native and WebAssembly debris worlds agree to the bit ($poses poses over $steps steps)"
    exit 0
fi
differing=$(diff "$out/native" "$out/wasm" | grep -c '^<' || true)
first=$(cmp "$out/native" "$out/wasm" | sed -n 's/.* line \([0-9]*\)$/\1/p' || true)
read -r step body _ < <(sed -n "${first}p" "$out/native")
echo "wasm-debris: the debris worlds differ from step $step on (body $body first); $differing of $poses poses differ"
echo "  native: $(sed -n "${first}p" "$out/native")"
echo "  wasm:   $(sed -n "${first}p" "$out/wasm")"
exit 1
