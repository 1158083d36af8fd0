#!/usr/bin/env bash
# Project file and undo store benchmarks side by side with their peers (PNG and TIFF through Qt,
# full-layer undo snapshots) on generated 24-megapixel pictures. $1: the build folder. Extra
# arguments go to bench_document (--runs N, --size WxH).
set -euo pipefail
build="${1:?usage: run_document.sh <build folder> [bench_document options]}"
shift
exe="$build/bin/bench_document"
if [[ ! -x "$exe" ]]; then
  echo "run_document.sh: $exe not built" >&2
  exit 1
fi
"$exe" --runs "${KESTROVA_BENCH_RUNS:-5}" "$@"
