#!/usr/bin/env bash
# Colour reduction side by side with ImageMagick (`/usr/bin/convert PHOTO -dither None|FloydSteinberg -colors N
# out.gif`) and pngquant (`pngquant [--nofs] N`), for each photograph at 256, 64 and 16 colours, without and with
# dithering, all in the same run.
#
#   bench/reduce_quality.sh [ROUNDS] PHOTO...
#
# Runs the bench build's bench/reduce_bench (and tools/gifrender/gifrender for the end-to-end times;
# bench/common.sh).
# Quality: mean CIEDE2000 of the reduced picture against the original, per pixel, and after a blur of one
# pixel's sigma (closer to what the eye sees of a dithered picture; bench/ReduceBench.cpp). Lower is better.
# ImageMagick's quality is measured on the GIF it writes, pngquant's on its PNG, ours on the engine's result.
# pngquant's "dithered" row is its own dithering, not Floyd-Steinberg's. Shiau-Fan is ours alone.
# Speed, the median of ROUNDS runs (default 3): "ours ms" is the reduction alone (palette and mapping, the
# picture already in memory); "ours e2e" and "IM e2e" are whole processes, PNG in and GIF out
# (`gifrender make OUT PHOTO --colors N --dither KERNEL`, which also optimises the frame). ImageMagick runs
# with its own thread count, ours on one thread. The goal: ours no worse in CIEDE2000 than ImageMagick, and at
# least twice as fast (IM/ours >= 2).
# The table's row format is kept in a variable.
# shellcheck disable=SC2059
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rounds=3
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  rounds=$1
  shift
fi
if [[ -z "${EPOCHREALTIME:-}" ]]; then
  echo "reduce_quality.sh needs bash 5 or later (for \$EPOCHREALTIME)" >&2
  exit 1
fi
require_packages "${TARVO_BENCH_TOOL_PACKAGES[@]}"
bench_targets reduce_bench gifrender

reduce="$bench_build/bench/reduce_bench"
gifrender="$bench_build/tools/gifrender/gifrender"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The median wall time of ROUNDS runs of a command, in ms. The clock is bash's own, $EPOCHREALTIME (in us once
# its decimal point is dropped): a `date` process before and after each run would add its own start-up, some
# 10 ms here, to both sides of every e2e figure.
timed() {
  local i start end
  for ((i = 0; i < rounds; i++)); do
    start=${EPOCHREALTIME/[^0-9]/}
    "$@" >/dev/null 2>&1
    end=${EPOCHREALTIME/[^0-9]/}
    echo $((end - start))
  done | sort -n | awk '{t[NR] = $1} END {printf "%.1f", t[int((NR + 1) / 2)] / 1000}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

row='| %-20s | %6s | %-9s | %8s | %8s | %8s | %8s | %8s | %8s | %8s | %8s | %8s | %7s | %8s |\n'
printf "$row" photo colors dither "dE ours" "dE IM" "dE pq" "blur us" "blur IM" "blur pq" "ours ms" \
  "ours e2e" "IM e2e" "IM/ours" "pq ms"
printf "$row" | tr ' ' -
for photo in "$@"; do
  name=$(basename "$photo" .png)
  for colors in 256 64 16; do
    for dither in none fs shiau-fan; do
      read -r ours_ms ours_de ours_blur < <("$reduce" ours "$rounds" "$photo" "$colors" "$dither")
      ours_e2e=- im_de=- im_blur=- im_e2e=- speedup=- pq_de=- pq_blur=- pq_ms=-
      if [[ "$dither" != shiau-fan ]]; then
        ours_e2e=$(timed "$gifrender" make "$out/ours.gif" "$photo" --colors "$colors" --dither "$dither")
        im_dither=$([[ "$dither" == none ]] && echo None || echo FloydSteinberg)
        im=(/usr/bin/convert "$photo" -dither "$im_dither" -colors "$colors" "$out/im.gif")
        pq=(pngquant --force --output "$out/pq.png" "$colors" "$photo")
        [[ "$dither" == none ]] && pq=(pngquant --nofs --force --output "$out/pq.png" "$colors" "$photo")
        im_e2e=$(timed "${im[@]}")
        pq_ms=$(timed "${pq[@]}")
        read -r im_de im_blur < <("$reduce" compare "$photo" "$out/im.gif")
        read -r pq_de pq_blur < <("$reduce" compare "$photo" "$out/pq.png")
        speedup=$(ratio "$im_e2e" "$ours_e2e")
      fi
      printf "$row" "$name" "$colors" "$dither" "$ours_de" "$im_de" "$pq_de" "$ours_blur" "$im_blur" "$pq_blur" \
        "$ours_ms" "$ours_e2e" "$im_e2e" "$speedup" "$pq_ms"
    done
  done
done
