#!/usr/bin/env bash
# The AI client on a 24-megapixel layer against the local stand-in service: send to wire against
# our PNG encode, the worst UI-thread stall during a request, a result landing against our PNG
# decode. $1: the build folder. KESTROVA_BENCH_RUNS: runs per line (default 3).
set -euo pipefail
build="${1:?usage: run_ai.sh <build folder>}"
exe="$build/bin/bench_ai"
if [[ ! -x "$exe" ]]; then
  echo "run_ai.sh: $exe not built" >&2
  exit 1
fi
"$exe" --service "$(dirname "$0")/../scripts/ai_service/ai_service.py" --runs "${KESTROVA_BENCH_RUNS:-3}"
