#!/usr/bin/env bash
# Installs, builds and starts the client. Once the bundled simulator exists
# it is started first and stopped when the client exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
sim_pid=""
if [ -x "$root/build/tools/orvo-simserver" ]; then
  "$root/build/tools/orvo-simserver" &
  sim_pid=$!
  trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true' EXIT
fi
"$root/build/app/orvo" -l 0 "$@"
