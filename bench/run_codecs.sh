#!/usr/bin/env bash
# Codec comparisons on a 24-megapixel picture: ours (bench_codecs) against libjpeg-turbo (its
# TurboJPEG interface, timed by bench_codecs' tj-* operations the way tjbench times it), libvips
# and OpenCV (python3 cv2), one line each:
#   bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <ours/peer>
# and, for encodings, the sizes of both outputs:
#   size <name>: ours <bytes> bytes, <peer> <bytes> bytes
# Ours and the peers take turns, one timed run each per round, so that a change in the load of
# a shared machine falls on both sides alike; the figures are the medians over the rounds.
# Like for like: every timed run of every side makes its output anew (a new picture or a new
# encoded buffer), as an editor must. OpenCV's imdecode/imencode and `vips copy` do so by nature;
# libjpeg-turbo is timed in bench_codecs with a fresh buffer per run rather than by tjbench,
# which reuses one warm output buffer across its runs. PNG decode against vips includes the vips
# process start (noted in its line's peer name).
# $1: the build folder. KESTROVA_BENCH_RUNS: rounds (default 5).
set -euo pipefail
build="$1"
runs="${KESTROVA_BENCH_RUNS:-5}"
ours="$build/bin/bench_codecs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3

# A photo-like 6000 x 4000 picture: smooth fractal plasma plus fine noise.
convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x2 -resize 6000x4000! -attenuate 0.05 +noise Gaussian \
  -quality 90 "$work/photo.jpg"
convert "$work/photo.jpg" -define png:compression-level=6 "$work/photo.png"
cp "$work/photo.jpg" "$work/p.jpg"

ours_run() { # operation file -> ms of one run (decodes after one untimed run); size to $work/ours.size
  "$ours" "$1" "$2" 1 2>"$work/ours.size"
}

cv2_run() { # operation file -> ms of one run; size of an encoding to $work/peer.size
  "$py" - "$1" "$2" 2>"$work/peer.size" <<'PY'
import sys, time, cv2, numpy as np
op, path = sys.argv[1], sys.argv[2]
data = np.fromfile(path, dtype=np.uint8)
img = cv2.imdecode(data, cv2.IMREAD_COLOR)
work = {
  "jpeg-decode": lambda: cv2.imdecode(data, cv2.IMREAD_COLOR),
  "png-decode": lambda: cv2.imdecode(data, cv2.IMREAD_COLOR),
  "jpeg-encode": lambda: cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, 90]),
  "png-encode": lambda: cv2.imencode(".png", img, [cv2.IMWRITE_PNG_COMPRESSION, 6]),
  "webp-encode": lambda: cv2.imencode(".webp", img, [cv2.IMWRITE_WEBP_QUALITY, 90]),
}[op]
if op.endswith("decode"):
    work()
t = time.perf_counter(); out = work(); print("%.1f" % ((time.perf_counter() - t) * 1000))
if op.endswith("encode"):
    print("size %d" % len(out[1]), file=sys.stderr)
PY
}

turbojpeg_run() { # decode|encode -> ms of one run of libjpeg-turbo (fresh output each run)
  if [[ "$1" == decode ]]; then
    "$ours" tj-decode "$work/p.jpg" 1 2>/dev/null
  else
    "$ours" tj-encode "$work/p.jpg" 1 2>"$work/peer.size"
  fi
}

vips_run() { # file -> ms of a full PNG decode by the vips tool (process start included)
  "$py" - "$1" "$work/v.v" <<'PY'
import subprocess, sys, time
t = time.perf_counter()
subprocess.run(["vips", "copy", sys.argv[1], sys.argv[2]], check=True)
print("%.1f" % ((time.perf_counter() - t) * 1000))
PY
}

median() { sort -g | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print 0}'; }

line() { # name ours-ms peer-name peer-ms
  awk -v n="$1" -v o="$2" -v p="$3" -v pm="$4" 'BEGIN { printf "bench %s: ours %.1f ms, %s %.1f ms, ratio %.2f\n", n, o, p, pm, (pm > 0 ? o / pm : 0) }'
}

size_line() { # name peer-name: sizes of the last encodings
  echo "size $1: ours $(awk '{print $2}' "$work/ours.size") bytes, $2 $(awk '{print $2}' "$work/peer.size") bytes"
}

# compare NAME OP FILE PEER... : rounds of one run of ours and one of each peer (cv2, turbojpeg-decode,
# turbojpeg-encode, vips); prints the line against the fastest peer by median.
compare() {
  local name="$1" op="$2" file="$3"; shift 3
  local peers=("$@") r p
  : >"$work/ours.ms"
  for p in "${peers[@]}"; do : >"$work/$p.ms"; done
  for ((r = 0; r < runs; r++)); do
    ours_run "$op" "$file" >>"$work/ours.ms"
    for p in "${peers[@]}"; do
      case "$p" in
        cv2) cv2_run "$op" "$file" ;;
        turbojpeg-decode) turbojpeg_run decode || true ;;
        turbojpeg-encode) turbojpeg_run encode || true ;;
        vips) vips_run "$file" ;;
      esac >>"$work/$p.ms"
      echo >>"$work/$p.ms"
    done
  done
  local o best="" bestMs=""
  o=$(median <"$work/ours.ms")
  for p in "${peers[@]}"; do
    local m; m=$(grep -v '^$' "$work/$p.ms" | median)
    if awk -v m="$m" 'BEGIN{exit !(m > 0)}' && { [[ -z "$bestMs" ]] || awk -v a="$m" -v b="$bestMs" 'BEGIN{exit !(a < b)}'; }; then
      best="${p%-*}"; bestMs="$m"
    fi
  done
  line "$name" "$o" "${best:-none}" "${bestMs:-0}"
}

compare jpeg-decode jpeg-decode "$work/photo.jpg" cv2 turbojpeg-decode
full=$(median <"$work/ours.ms")
: >"$work/screen.ms"
for ((r = 0; r < runs; r++)); do "$ours" jpeg-first-screen "$work/photo.jpg" 1 >>"$work/screen.ms"; done
line jpeg-first-screen "$(median <"$work/screen.ms")" ours-full-decode "$full"

compare jpeg-encode-q90 jpeg-encode "$work/photo.jpg" cv2 turbojpeg-encode
size_line jpeg-encode-q90 turbojpeg

compare png-decode png-decode "$work/photo.png" cv2 vips

compare png-encode-level6 png-encode "$work/photo.png" cv2
size_line png-encode-level6 cv2

compare webp-encode-q90 webp-encode "$work/photo.jpg" cv2
size_line webp-encode-q90 cv2
