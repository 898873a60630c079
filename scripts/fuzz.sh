#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz, then runs each one for a bounded
# time (default 60 s, first argument or ORVO_FUZZ_SECONDS). Fails on any crash,
# sanitizer report, leak, out-of-memory or timeout; the failing input is left
# in build-fuzz/fuzz/work/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${ORVO_FUZZ_SECONDS:-60}}
dir="$root/build-fuzz"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVO_FUZZ=ON -DORVO_FUZZ_SECONDS="$seconds" -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF \
  -DORVO_BUILD_TOOLS=OFF >/dev/null
cmake --build "$dir" --target fuzzers -j"$(nproc)"
(cd "$dir" && ctest --output-on-failure -j"$(nproc)" -L fuzz)
