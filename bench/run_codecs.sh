#!/usr/bin/env bash
# Codec comparisons on a 24-megapixel picture: ours (bench_codecs) against libjpeg-turbo's
# tjbench, libvips and OpenCV (python3 cv2), one line each:
#   bench <name>: ours <ms> ms, <peer> <ms> ms, ratio <ours/peer>
# $1: the build folder. KESTROVA_BENCH_RUNS: timed runs (median; default 5).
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

peer_cv2() { # operation file -> median ms
  "$py" - "$1" "$2" "$runs" <<'PY'
import sys, time, cv2, numpy as np
op, path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = np.fromfile(path, dtype=np.uint8)
img = cv2.imdecode(data, cv2.IMREAD_COLOR)
work = {
  "jpeg-decode": lambda: cv2.imdecode(data, cv2.IMREAD_COLOR),
  "png-decode": lambda: cv2.imdecode(data, cv2.IMREAD_COLOR),
  "jpeg-encode": lambda: cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, 90]),
  "png-encode": lambda: cv2.imencode(".png", img, [cv2.IMWRITE_PNG_COMPRESSION, 6]),
  "webp-encode": lambda: cv2.imencode(".webp", img, [cv2.IMWRITE_WEBP_QUALITY, 90]),
}[op]
times = []
for _ in range(runs):
    t = time.perf_counter(); out = work(); times.append((time.perf_counter() - t) * 1000)
times.sort(); print("%.1f" % times[len(times) // 2])
if op.endswith("encode"):
    print("size %d" % len(out[1]), file=sys.stderr)
PY
}

peer_tjbench() { # decode|encode -> ms per image, from tjbench's Mpixels/s figure
  local dir="$work/tj"; mkdir -p "$dir"
  local mpix; mpix=$(identify -format '%[fx:w*h/1000000]' "$work/photo.jpg")
  if [[ "$1" == decode ]]; then
    cp "$work/photo.jpg" "$dir/p.jpg"
    tjbench "$dir/p.jpg" -benchtime 3 -warmup 1 -quiet 2>/dev/null |
      awk -v m="$mpix" '$1 ~ /^(BGR|RGB)$/ && $NF+0 > 0 {printf "%.1f", m / $NF * 1000; exit}'
  else
    [[ -e "$dir/p.ppm" ]] || convert "$work/photo.jpg" "$dir/p.ppm"
    tjbench "$dir/p.ppm" 90 -subsamp 420 -benchtime 3 -warmup 1 -quiet 2>/dev/null |
      awk -v m="$mpix" '$1 ~ /^(BGR|RGB)$/ && $(NF-2)+0 > 0 {printf "%.1f", m / $(NF-2) * 1000; exit}'
  fi
}

peer_vips() { # file -> median ms of a full PNG decode by the vips tool (process start included)
  "$py" - "$1" "$runs" "$work/v.v" <<'PY'
import subprocess, sys, time
path, runs, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
times = []
for _ in range(runs):
    t = time.perf_counter()
    subprocess.run(["vips", "copy", path, out], check=True)
    times.append((time.perf_counter() - t) * 1000)
times.sort(); print("%.1f" % times[len(times) // 2])
PY
}

size_line() { # name peer-name: sizes of the last encodings, from "$work/ours.size" and "$work/peer.size"
  echo "size $1: ours $(awk '{print $2}' "$work/ours.size") bytes, $2 $(awk '{print $2}' "$work/peer.size") bytes"
}

line() { # name ours-ms peer-name peer-ms
  awk -v n="$1" -v o="$2" -v p="$3" -v pm="$4" 'BEGIN { printf "bench %s: ours %.1f ms, %s %.1f ms, ratio %.2f\n", n, o, p, pm, (pm > 0 ? o / pm : 0) }'
}

best() { # prints "name ms" of the faster of two peers (second may be empty)
  if [[ -n "${4:-}" ]] && awk -v a="$2" -v b="$4" 'BEGIN{exit !(b < a)}'; then echo "$3 $4"; else echo "$1 $2"; fi
}

o=$("$ours" jpeg-decode "$work/photo.jpg" "$runs")
tj=$(peer_tjbench decode || true); cv=$(peer_cv2 jpeg-decode "$work/photo.jpg")
read -r pn pm <<<"$(best cv2 "$cv" tjbench "$tj")"; line jpeg-decode "$o" "$pn" "$pm"

s=$("$ours" jpeg-first-screen "$work/photo.jpg" "$runs")
line jpeg-first-screen "$s" ours-full-decode "$o"

o=$("$ours" jpeg-encode "$work/photo.jpg" "$runs" 2>"$work/ours.size")
tj=$(peer_tjbench encode || true); cv=$(peer_cv2 jpeg-encode "$work/photo.jpg" 2>"$work/peer.size")
read -r pn pm <<<"$(best cv2 "$cv" tjbench "$tj")"; line jpeg-encode-q90 "$o" "$pn" "$pm"
size_line jpeg-encode-q90 cv2

o=$("$ours" png-decode "$work/photo.png" "$runs")
cv=$(peer_cv2 png-decode "$work/photo.png")
vs=$(peer_vips "$work/photo.png")
read -r pn pm <<<"$(best cv2 "$cv" vips "$vs")"; line png-decode "$o" "$pn" "$pm"

o=$("$ours" png-encode "$work/photo.png" "$runs" 2>"$work/ours.size")
cv=$(peer_cv2 png-encode "$work/photo.png" 2>"$work/peer.size")
line png-encode-level6 "$o" cv2 "$cv"
size_line png-encode-level6 cv2

o=$("$ours" webp-encode "$work/photo.jpg" "$runs" 2>"$work/ours.size")
cv=$(peer_cv2 webp-encode "$work/photo.jpg" 2>"$work/peer.size")
line webp-encode-q90 "$o" cv2 "$cv"
size_line webp-encode-q90 cv2
