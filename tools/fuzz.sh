#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR (the fuzz preset's build/fuzz) for SECONDS each.
#
#   tools/fuzz.sh BUILD_DIR SECONDS [TARGET...]
#
# The seeds in fuzz/corpus/TARGET are only read: new inputs go to BUILD_DIR/corpus/TARGET, and
# crashes, leaks and slow inputs to BUILD_DIR/findings/TARGET/. Every target runs even after
# another one found something; the exit status is 1 when any did.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?build folder}
seconds=${2:?seconds per target}
shift 2
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(scene_loader script settings stored)

# Largest input per target: enough for scenes nested thousands of levels deep.
declare -A max_len=([scene_loader]=262144 [script]=65536 [settings]=65536 [stored]=65536)
# Let the scene mutator use the whole length at once rather than growing it slowly.
declare -A len_control=([scene_loader]=0 [script]=100 [settings]=100 [stored]=100)
# Seconds one input may take before it counts as a finding (a hang or a quadratic load).
declare -A timeout=([scene_loader]=10 [script]=5 [settings]=5 [stored]=5)

failed=()
for t in "${targets[@]}"; do
    bin="$build/fuzz/fuzz_$t"
    if [[ ! -x "$bin" ]]; then
        echo "fuzz: no target $bin (build the fuzz preset first)" >&2
        exit 2
    fi
    scratch="$build/corpus/$t"
    findings="$build/findings/$t"
    mkdir -p "$scratch" "$findings"
    echo "== fuzz_$t for ${seconds}s (new inputs: $scratch, findings: $findings)"
    if ! ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
        "$bin" -max_total_time="$seconds" -max_len="${max_len[$t]:-65536}" -len_control="${len_control[$t]:-100}" \
            -timeout="${timeout[$t]:-10}" \
            -dict="fuzz/$t.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
            "$scratch" "fuzz/corpus/$t"; then
        failed+=("$t")
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz: findings in ${failed[*]} (inputs in $build/findings/)" >&2
    exit 1
fi
echo "fuzz: nothing found"
