#!/usr/bin/env bash
# Brush stroke throughput next to an OpenCV chain doing the same dabs, and the undo memory of a
# 2000-px stroke against its bounding rectangle. $1: the build folder.
# Extra arguments go to bench_stroke (--runs N).
set -euo pipefail
build="${1:?usage: run_stroke.sh <build folder> [bench_stroke options]}"
shift
exe="$build/bin/bench_stroke"
if [[ ! -x "$exe" ]]; then
  echo "run_stroke.sh: $exe not built" >&2
  exit 1
fi
"$exe" --runs "${KESTROVA_BENCH_RUNS:-5}" "$@"
