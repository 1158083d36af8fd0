#!/usr/bin/env bash
# Mark and Open thumbnails on a generated folder of 2,000 camera-like photos: 6000 x 4000 JPEGs
# with an EXIF block of about 36 KB holding a 160 x 120 thumbnail padded with black bands, as
# cameras write it (a quarter of them taken upright, orientation 6). Each file is a hard link of
# one of eight pictures, so the folder stays small on disk. The goal is 2 s for the whole folder:
#   bench thumbnails: ours <ms> ms, goal 2000 ms, ratio <ours/goal>
# A second folder of 200 photos without an EXIF thumbnail shows the reduced-size decoding.
# $1: the build folder. KESTROVA_BENCH_PHOTOS: number of photos (default 2000);
# KESTROVA_BENCH_RUNS: timed runs, median taken (default 5).
set -euo pipefail
build="$1"
count="${KESTROVA_BENCH_PHOTOS:-2000}"
runs="${KESTROVA_BENCH_RUNS:-5}"
goal=2000
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/folder" "$work/plain"
for i in 0 1 2 3 4 5 6 7; do
  convert -seed "$i" -size 750x500 plasma:fractal -blur 0x1 -resize 6000x4000! -quality 90 "$work/src/p$i.jpg"
  cp "$work/src/p$i.jpg" "$work/src/plain$i.jpg"
  convert "$work/src/p$i.jpg" -resize 160x107 -background black -gravity center -extent 160x120 -quality 80 \
    "$work/src/t$i.jpg"
  orientation=1
  ((i % 4 == 3)) && orientation=6
  # About 30 KB of maker data, as cameras write it, ahead of the thumbnail.
  exiftool -q -overwrite_original -Make=Kestrova -Model=Bench -Orientation#="$orientation" \
    -UserComment="$(head -c 30000 /dev/zero | tr '\0' 'k')" "-ThumbnailImage<=$work/src/t$i.jpg" "$work/src/p$i.jpg"
done
for ((n = 1; n <= count; n++)); do
  ln "$work/src/p$((n % 8)).jpg" "$work/folder/IMG_$(printf %05d "$n").jpg"
done
for ((n = 1; n <= 200; n++)); do
  ln "$work/src/plain$((n % 8)).jpg" "$work/plain/IMG_$(printf %05d "$n").jpg"
done
out="$("$build/bin/bench_thumbnails" "$work/folder" 12 "$runs")"
echo "$out" | sed 's/^/  /'
plain="$("$build/bin/bench_thumbnails" "$work/plain" 12 "$runs")"
echo "$plain" | sed 's/^/  without EXIF thumbnails: /'
all=$(echo "$out" | sed -n 's/^all: .* in \([0-9]*\) ms.*/\1/p')
echo "bench thumbnails: ours ${all} ms, goal ${goal} ms, ratio $(awk -v a="$all" -v g="$goal" 'BEGIN { printf "%.2f", a / g }')"
