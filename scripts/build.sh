#!/usr/bin/env bash
# Configures and builds into the given directory (default: build).
# Extra arguments go to cmake's configure step. ORVO_TARGETS (space-separated
# target names) builds only those targets, for example the two programs the
# demo starts; without it everything is built, tests and benchmarks included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build"}
shift || true
# Release: debug information would make a build from an empty compiler cache
# a quarter slower; the sanitizer build in scripts/test.sh is a Debug build.
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
targets=()
for t in ${ORVO_TARGETS:-}; do
  targets+=(--target "$t")
done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
