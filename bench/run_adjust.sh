#!/usr/bin/env bash
# Colour adjustment benchmarks side by side with their peers (OpenCV, libvips) on one generated
# 24-megapixel picture. $1: the build folder. Extra arguments go to bench_adjust (--runs N,
# --only curves|levels|brightness|equalize|colour, --threads N, --cpu-time).
set -euo pipefail
build="${1:?usage: run_adjust.sh <build folder> [bench_adjust options]}"
shift
exe="$build/bin/bench_adjust"
if [[ ! -x "$exe" ]]; then
  echo "run_adjust.sh: $exe not built" >&2
  exit 1
fi
"$exe" --runs "${KESTROVA_BENCH_RUNS:-5}" "$@"
