#!/usr/bin/env bash
# Installs the Debian packages one command needs:
#   setup.sh        building and running the two programs (packages.txt)
#   setup.sh test   that and the tests' tools (packages-test.txt as well)
# Quick when everything is present; runs apt-get update once otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
case "${1:-run}" in
  run) ;;
  test) lists+=("$here/packages-test.txt") ;;
  *)
    echo "usage: setup.sh [run|test]" >&2
    exit 2
    ;;
esac
mapfile -t wanted < <(cat "${lists[@]}" | grep -vE '^\s*(#|$)')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
