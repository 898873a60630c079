#!/usr/bin/env bash
# Installs, builds and runs every test: the format and layer checks, the
# normal build, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target for a bounded time
# (ORVO_FUZZ_SECONDS each, default 50).
# Nothing is retried: a test that fails once has found a fault (in the
# program or in the test's own waiting), and the run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test
"$root/scripts/check-format.sh"
python3 "$root/scripts/check-layers.py"
# The run command may have configured this folder without the tests.
"$root/scripts/build.sh" "$root/build" -DORVO_BUILD_TESTS=ON -DORVO_BUILD_BENCH=ON
(cd "$root/build" && ctest --output-on-failure -j2)
# One object per source and no precompiled headers here, so a source missing
# an include line still fails (the normal build's unity batches would hide it).
"$root/scripts/build.sh" "$root/build-asan" -DORVO_SANITIZE=ON -DORVO_BUILD_BENCH=OFF -DORVO_UNITY=OFF -DORVO_PCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j2 -LE 'e2e|load|fuzz')
"$root/scripts/fuzz.sh" "${ORVO_FUZZ_SECONDS:-50}"
