#!/usr/bin/env bash
# Mark and Open thumbnails on a generated folder of 2,000 photos (3000 x 2000 JPEG, each a hard
# link of one of eight different pictures, so the folder stays small on disk):
#   bench thumbnails: first screen <ms> ms, 2000 thumbnails <ms> ms
# $1: the build folder. KESTROVA_BENCH_PHOTOS: number of photos (default 2000).
set -euo pipefail
build="$1"
count="${KESTROVA_BENCH_PHOTOS:-2000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/folder"
for i in 0 1 2 3 4 5 6 7; do
  convert -seed "$i" -size 750x500 plasma:fractal -blur 0x1 -resize 3000x2000! -quality 90 "$work/src/p$i.jpg"
done
for ((n = 1; n <= count; n++)); do
  ln "$work/src/p$((n % 8)).jpg" "$work/folder/IMG_$(printf %05d "$n").jpg"
done
out="$("$build/bin/bench_thumbnails" "$work/folder" 12)"
echo "$out" | sed 's/^/  /'
first=$(echo "$out" | sed -n 's/^first screen: .* in \([0-9]*\) ms/\1/p')
all=$(echo "$out" | sed -n 's/^all: .* in \([0-9]*\) ms.*/\1/p')
echo "bench thumbnails: first screen ${first} ms, ${count} thumbnails ${all} ms"
