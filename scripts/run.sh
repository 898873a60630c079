#!/usr/bin/env bash
# Installs, builds and starts the client against the bundled simulator: the
# simulator runs in the background (its log in build/orvo-simserver.log) and
# is stopped when the client exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run
# Only the two programs started below: the tests and benchmarks (and the tools
# they need, which setup.sh leaves out here) are configured and built by
# scripts/test.sh.
ORVO_TARGETS="orvo orvo-simserver" "$root/scripts/build.sh" "$root/build" \
  -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF
sim="$root/build/tools/orvo-simserver"
sim_log="$root/build/orvo-simserver.log"
sim_pid=""
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
if [ -x "$sim" ]; then
  "$sim" >"$sim_log" 2>&1 &
  sim_pid=$!
  trap stop_sim EXIT
  # the client asks for the server directory at start-up: wait until the
  # simulator listens
  for _ in $(seq 50); do
    grep -q '^listening' "$sim_log" && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      echo "orvo-simserver did not start (see $sim_log); starting orvo without it" >&2
      sim_pid=""
      break
    fi
    sleep 0.1
  done
fi
"$root/build/app/orvo" -l 0 "$@"
