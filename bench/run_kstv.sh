#!/usr/bin/env bash
# Layer storage of project files against PNG level 6 of the same pixels (size <= 1.0 x PNG, save
# time <= 0.3 x PNG), three unedited variants against one (size near 1.0), and block hashes.
# Pictures: the generated 24-megapixel picture, a photo-like 6000 x 4000 JPEG made with
# ImageMagick (plasma and noise, as run_codecs.sh makes), and a camera photo from Debian's
# mate-backgrounds package (5640 x 3172) when the package can be downloaded.
# $1: the build folder. KESTROVA_BENCH_RUNS: timed runs (default 5). Extra arguments go to bench_kstv.
set -euo pipefail
build="${1:?usage: run_kstv.sh <build folder> [bench_kstv options]}"
shift
exe="$build/bin/bench_kstv"
if [[ ! -x "$exe" ]]; then
  echo "run_kstv.sh: $exe not built" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
photos=()
if command -v convert >/dev/null; then
  convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x2 -resize 6000x4000! -attenuate 0.05 +noise Gaussian \
    -quality 90 "$work/plasma.jpg"
  photos+=("$work/plasma.jpg")
fi
if (cd "$work" && apt-get download mate-backgrounds >/dev/null 2>&1); then
  dpkg-deb -x "$work"/mate-backgrounds_*.deb "$work/mate"
  elephants="$(find "$work/mate" -name 'Elephants_5640x3172.jpg' | head -n 1)"
  [[ -n "$elephants" ]] && photos+=("$elephants")
fi
"$exe" --runs "${KESTROVA_BENCH_RUNS:-5}" "$@" "${photos[@]}"
