#!/usr/bin/env bash
# Engine benchmarks side by side with their peers (OpenCV, libvips) on one generated
# 24-megapixel picture. $1: the build folder. Extra arguments go to bench_engine (--runs N).
set -euo pipefail
build="${1:?usage: run_engine.sh <build folder> [bench_engine options]}"
shift
exe="$build/bin/bench_engine"
if [[ ! -x "$exe" ]]; then
  echo "run_engine.sh: $exe not built" >&2
  exit 1
fi
"$exe" --runs "${KESTROVA_BENCH_RUNS:-5}" "$@"
