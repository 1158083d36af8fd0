#!/usr/bin/env bash
# The editing core on a 24 MP photo with ten layers in a 1280 x 800 view: layer drag frames at
# fit against a 60 Hz frame, a 200 x 200 edit's repaint against the whole-view render, undo and
# redo against their operations, and the memory of one layer move's undo step.
# $1: the build folder. KESTROVA_BENCH_FRAMES: frames per line (default 30).
set -euo pipefail
build="${1:?usage: run_editing.sh <build folder>}"
exe="$build/bin/bench_editing"
if [[ ! -x "$exe" ]]; then
  echo "run_editing.sh: $exe not built" >&2
  exit 1
fi
"$exe" --frames "${KESTROVA_BENCH_FRAMES:-30}"
# The layer list with 100 layers: attaching, the longest stall of the UI thread, thumbnails.
"$build/bin/bench_layer_list"
