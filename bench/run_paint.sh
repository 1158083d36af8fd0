#!/usr/bin/env bash
# Painting latency of the variant view (a 300-px feathered brush on the 24 MP background of a
# ten-layer photo in a 1280 x 800 view, at 100 % and at fit): from each mouse move to the sharp
# picture showing its dab, against a 60 Hz frame, and where the time goes.
# $1: the build folder. KESTROVA_BENCH_MOVES: mouse moves per stroke (default 80).
set -euo pipefail
build="${1:?usage: run_paint.sh <build folder>}"
exe="$build/bin/bench_paint"
if [[ ! -x "$exe" ]]; then
  echo "run_paint.sh: $exe not built" >&2
  exit 1
fi
"$exe" --moves "${KESTROVA_BENCH_MOVES:-80}"
