#!/usr/bin/env bash
# Retouch and heal strokes next to OpenCV filtering the same areas. $1: the build folder.
# Extra arguments go to bench_retouch (--runs N).
set -euo pipefail
build="${1:?usage: run_retouch.sh <build folder> [bench_retouch options]}"
shift
exe="$build/bin/bench_retouch"
if [[ ! -x "$exe" ]]; then
  echo "run_retouch.sh: $exe not built" >&2
  exit 1
fi
"$exe" --runs "${KESTROVA_BENCH_RUNS:-5}" "$@"
