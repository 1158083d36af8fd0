#!/usr/bin/env bash
# Frame times of the variant view (panning and zooming a 24 MP photo with ten layers) against
# the 60 fps frame budget. $1: the build folder.
set -euo pipefail
build="${1:?usage: run_view.sh <build folder>}"
exe="$build/bin/bench_view"
if [[ ! -x "$exe" ]]; then
  echo "run_view.sh: $exe not built" >&2
  exit 1
fi
"$exe" --frames "${KESTROVA_BENCH_FRAMES:-30}"
