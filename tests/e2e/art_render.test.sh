#!/usr/bin/env bash
# Renders every picture under art/ to PNG with ansilove, as a scene viewer
# would show it, into <build directory>/art-png.
#   bash art_render.test.sh <path of quilbex-apply> <build directory>
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
out="${2:?build directory}/art-png"
if ! command -v ansilove >/dev/null; then
  echo "FAIL: ansilove is not installed (scripts/setup --test installs it)" >&2
  exit 1
fi
rm -rf "$out"
"$here/tools/render-art" "$out"
fail=0
for name in title menu artist1 artist2 artist3 board1 board2 nfo; do
  if [ ! -s "$out/$name.png" ]; then
    echo "FAIL: $out/$name.png missing or empty" >&2
    fail=1
  fi
done
[ "$fail" = 0 ] && echo "eight pictures rendered into $out"
exit "$fail"
