#!/usr/bin/env bash
# fuzz-record.sh <target> <seconds> [<executions>]
# A long run of one fuzz target, for the record in docs/reliability.md. Runs
# the build-fuzz/ binary (scripts/fuzz.sh builds it) at the lowest priority,
# from the committed corpus, until <seconds> have passed or <executions>
# inputs have run (0 or absent: no limit), with the same sanitizers, limits
# and environment as the test command. New inputs and any failing input go
# to build-fuzz/record/<target>/. Then the run's finds are merged into the
# committed corpus (fuzz/corpus/<target>/): libFuzzer's -merge=1 keeps every
# committed input and adds only those finds that reach new code. Prints the
# figures: executions, time, executions per second, coverage, corpus before
# and after.
#
# ASAN_OPTIONS may add to the defaults below, for example
# quarantine_size_mb=16:malloc_context_size=0 to spend less time in the
# allocator (the reports then lack the allocation stacks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1 seconds=$2 runs=${3:-0}
fuzzer="$root/build-fuzz/fuzz/$target"
seeds="$root/fuzz/corpus/$target"
work="$root/build-fuzz/record/$target"
maxlen=$(sed -n "s/^orvo_add_fuzzer($target .*MAX_LEN \([0-9]*\).*/\1/p" "$root/fuzz/CMakeLists.txt")
maxlen=${maxlen:-4096}
[ -x "$fuzzer" ] || { echo "$fuzzer is missing: run scripts/fuzz.sh first" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/corpus" "$work/config"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

corpusSize() { echo "$(find "$1" -type f | wc -l) inputs, $(du -sb "$1" | cut -f1) bytes"; }
echo "target: $target, max_len $maxlen, ASAN_OPTIONS $ASAN_OPTIONS" | tee "$work/figures"
echo "corpus before: $(corpusSize "$seeds")" | tee -a "$work/figures"

limits=(-max_total_time="$seconds")
[ "$runs" -gt 0 ] && limits+=(-runs="$runs")
start=$(date +%s)
status=0
TIMEFORMAT="cpu: %U s user, %S s system"
{ time nice -n 19 "$fuzzer" "${limits[@]}" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" -print_final_stats=1 \
  -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/log" 2>&1; } 2>>"$work/figures" || status=$?
end=$(date +%s)
wall=$((end > start ? end - start : 1))
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
{
  echo "exit status: $status"
  echo "wall: $wall s, executions: ${executions:-?}, per second: $((${executions:-0} / wall))"
  echo "last: $(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE)' "$work/log" | tail -n 1)"
  echo "failing inputs: $(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' \
    -o -maxdepth 1 -name 'oom-*' -o -maxdepth 1 -name 'timeout-*' | wc -l)"
} | tee -a "$work/figures"

# Merging runs every input once more; new finds land in the committed corpus.
nice -n 19 "$fuzzer" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" "$seeds" "$work/corpus" \
  >"$work/merge.log" 2>&1
echo "corpus after: $(corpusSize "$seeds")" | tee -a "$work/figures"
exit "$status"
