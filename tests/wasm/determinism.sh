#!/usr/bin/env bash
# Every demo script through the native runner and through the WebAssembly one under node: the
# same trace byte for byte and the same exit status, each from fresh settings; and the same
# sound (--audio) for two of them.
#   tests/wasm/determinism.sh NATIVE_RANGEDAY [SCRIPT_NAME_FILTER]
set -uo pipefail
native=${1:?usage: determinism.sh NATIVE_RANGEDAY [FILTER]}
filter=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
wasi="$root/tools/rangeday-wasi"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root" || exit 2

passed=0 failed=0
run() {  # run NAME RUNNER ARGS...: trace to $work/NAME.trace, status to $work/NAME.status
    local name=$1; shift
    rm -rf "$work/settings" && mkdir "$work/settings"
    "$@" --settings "$work/settings/settings.json" >"$work/$name.trace" 2>"$work/$name.err"
    echo $? >"$work/$name.status"
}
while read -r script args; do
    [[ -z $script || $script == \#* ]] && continue
    [[ -n $filter && $script != *$filter* ]] && continue
    # shellcheck disable=SC2086  # the arguments are words
    run native "$native" --headless --script "content/scripts/$script" $args
    # shellcheck disable=SC2086
    run wasm "$wasi" --headless --script "content/scripts/$script" $args
    if [[ ! -s $work/native.trace ]]; then
        failed=$((failed + 1))
        echo "FAIL $script $args: the native run wrote no trace"
        head -3 "$work/native.err"
    elif cmp -s "$work/native.trace" "$work/wasm.trace" && cmp -s "$work/native.status" "$work/wasm.status"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL $script $args (status native $(cat "$work/native.status"), wasm $(cat "$work/wasm.status"))"
        diff "$work/native.trace" "$work/wasm.trace" | head -6
        head -3 "$work/wasm.err"
    fi
done <tests/wasm/demo_runs.txt
# The sound too, for a rifle and the pistol: the same samples from both mixers.
for demo in "ak47.txt --scene AK47" "pistol.txt --scene 9MMwArms"; do
    read -r script args <<<"$demo"
    [[ -n $filter && $script != *$filter* ]] && continue
    # shellcheck disable=SC2086
    run native "$native" --headless --script "content/scripts/$script" $args --audio "$work/native.wav"
    # shellcheck disable=SC2086
    run wasm "$wasi" --headless --script "content/scripts/$script" $args --audio "$work/wasm.wav"
    if [[ -s $work/native.wav ]] && cmp -s "$work/native.wav" "$work/wasm.wav"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL $script $args --audio: the sound differs (or was not written)"
        head -3 "$work/native.err" "$work/wasm.err"
    fi
done
echo "determinism: $passed passed, $failed failed"
[[ $failed -eq 0 && $passed -gt 0 ]]
