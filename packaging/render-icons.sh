#!/usr/bin/env bash
# Renders the PNG sizes of the icon from orvo.svg (librsvg2-bin). The PNGs are
# kept in the repository so that a build needs no image tools; run this after
# changing the SVG and commit the result.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" "$here/orvo.svg" --output "$here/icons/$size.png"
done
