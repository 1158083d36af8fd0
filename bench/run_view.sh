#!/usr/bin/env bash
# Frame times of the variant view (panning and zooming a 24 MP photo with ten layers): the time
# until the first picture and until the sharp picture is shown, and the synchronous full-size
# render of the same view for comparison. $1: the build folder.
set -euo pipefail
build="${1:?usage: run_view.sh <build folder>}"
exe="$build/bin/bench_view"
if [[ ! -x "$exe" ]]; then
  echo "run_view.sh: $exe not built" >&2
  exit 1
fi
"$exe" --frames "${KESTROVA_BENCH_FRAMES:-30}"
