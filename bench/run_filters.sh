#!/usr/bin/env bash
# Filter benchmarks side by side with their peers (OpenCV, libvips) on one generated
# 24-megapixel picture. $1: the build folder. Extra arguments go to bench_filters (--runs N).
set -euo pipefail
build="${1:?usage: run_filters.sh <build folder> [bench_filters options]}"
shift
exe="$build/bin/bench_filters"
if [[ ! -x "$exe" ]]; then
  echo "run_filters.sh: $exe not built" >&2
  exit 1
fi
"$exe" --runs "${KESTROVA_BENCH_RUNS:-5}" "$@"
