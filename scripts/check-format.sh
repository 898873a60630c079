#!/usr/bin/env bash
# Fails when a C++ source is not formatted as .clang-format asks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
find core wire sdr audio items display remote control app tests bench fuzz tools \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror
echo "format: every source is formatted"
