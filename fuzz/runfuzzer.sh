#!/usr/bin/env bash
# runfuzzer.sh <fuzzer> <work dir> <seed corpus> <seconds> <max input length>
# One bounded libFuzzer run: new inputs land in <work dir>/corpus, a failing
# input in <work dir>/crash-*, leak-*, oom-* or timeout-*.
set -euo pipefail
fuzzer=$1 work=$2 seeds=$3 seconds=$4 maxlen=$5
mkdir -p "$work/corpus" "$work/config"
# The settings target writes one small file per input; keep that off the disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
rm -f "$work"/crash-* "$work"/leak-* "$work"/oom-* "$work"/timeout-* "$work"/slow-unit-*
# Every seed must pass on its own first, so a regression in a fixed fault
# shows up even if the time-boxed run never gets back to it.
"$fuzzer" -runs=0 "$seeds"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
