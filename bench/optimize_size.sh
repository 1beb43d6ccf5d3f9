#!/usr/bin/env bash
# What `gifrender optimize` makes of animations that nobody has optimised, in bytes, beside `gifsicle -O3`.
# Each animation (files of one frame are passed over) is first unoptimised by `gifsicle -U` (every frame
# whole); both optimisers start from that. Ours must compose the same pictures as its input over two
# backgrounds (`gifrender compose`, paints that repeat the one before counted once, their delays added up,
# since the optimiser merges them). Sizes do not depend on the machine's load: one run per file. The time
# of each whole process (load, optimise, write) is given as a ratio to gifsicle's in the same run, a rough
# figure on a shared machine.
#
#   bench/optimize_size.sh FILE...
#
# Runs the bench build's tools/gifrender/gifrender (bench/common.sh). The goal: ours no larger than gifsicle's on every
# file (the ratio at most 1), and "same" in the last column.
# The table's row format is kept in a variable.
# shellcheck disable=SC2059
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_packages "${TARVO_BENCH_TOOL_PACKAGES[@]}"
bench_targets gifrender
gifrender=$bench_build/tools/gifrender/gifrender

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }
frames() { "$gifrender" info "$1" | grep -o '"left":' | wc -l; }

# The pictures a file composes over a background, one line per run of equal pictures: its checksum and
# the delays of the run added up. The pictures go as soon as they are summed.
composed() {
  rm -rf "$out/composed"
  "$gifrender" compose "$1" "$out/composed" --background "$2" | cut -d' ' -f2 > "$out/delays"
  md5sum "$out"/composed/frame-*.ppm | cut -d' ' -f1 | paste - "$out/delays" |
    awk '$1 != last { if (NR > 1) print last, delay; last = $1; delay = 0 } { delay += $2 } END { print last, delay }'
  rm -rf "$out/composed"
}

same_pictures() {
  local background
  for background in 808080 10a0f0; do
    composed "$1" "$background" > "$out/expected"
    composed "$2" "$background" > "$out/got"
    cmp -s "$out/expected" "$out/got" || { echo DIFFERENT; return; }
  done
  echo same
}

# Runs the command and prints its wall time in nanoseconds.
nanoseconds() {
  local start
  start=$(date +%s%N)
  "$@"
  echo $(($(date +%s%N) - start))
}

row='| %-36s | %11s | %10s | %11s | %13s | %13s | %-9s |\n'
printf "$row" file unoptimised ours gifsicle-O3 ours/gifsicle "time ratio" composed
printf "$row" | tr ' ' -
for file in "$@"; do
  [[ $(frames "$file") -gt 1 ]] || continue
  gifsicle -U "$file" > "$out/full.gif" 2>/dev/null
  ours_time=$(nanoseconds "$gifrender" optimize "$out/full.gif" "$out/ours.gif" 2>/dev/null)
  gifsicle_time=$(nanoseconds gifsicle -O3 "$out/full.gif" -o "$out/gifsicle.gif" 2>/dev/null)
  ours=$(size "$out/ours.gif") gifsicle=$(size "$out/gifsicle.gif")
  printf "$row" "$(basename "$file")" "$(size "$out/full.gif")" "$ours" "$gifsicle" "$(ratio "$ours" "$gifsicle")" \
    "$(ratio "$ours_time" "$gifsicle_time")" "$(same_pictures "$out/full.gif" "$out/ours.gif")"
done
