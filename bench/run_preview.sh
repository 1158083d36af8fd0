#!/usr/bin/env bash
# The preview dialog's update after a slider move on a 24 MP photo, against a 33 ms budget.
# $1: the build folder. Extra arguments go to bench_preview (--runs N).
set -euo pipefail
build="${1:?usage: run_preview.sh <build folder> [bench_preview options]}"
shift
exe="$build/bin/bench_preview"
if [[ ! -x "$exe" ]]; then
  echo "run_preview.sh: $exe not built" >&2
  exit 1
fi
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$exe" --runs "${KESTROVA_BENCH_RUNS:-15}" "$@"
