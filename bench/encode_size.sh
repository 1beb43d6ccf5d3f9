#!/usr/bin/env bash
# What the engine's writer makes of each file, in bytes, beside the original, gifsicle (`gifsicle IN > OUT`, its
# plain rewrite) and giflib's EGifSpew (bench/giflib_recode), and whether giflib decodes ours to the same frames
# as the original (giflib_recode --same). Sizes do not depend on the machine's load: one run per file.
#
#   bench/encode_size.sh FILE...
#
# Runs the bench build's tools/gifrender/gifrender and bench/giflib_recode (bench/common.sh). The goal: ours no
# larger than either peer's on every file (both ratios at most 1).
# The table's row format is kept in a variable.
# shellcheck disable=SC2059
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
require_packages "${TARVO_BENCH_TOOL_PACKAGES[@]}"
bench_targets gifrender giflib_recode

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }

row='| %-36s | %10s | %10s | %10s | %10s | %13s | %11s | %-7s |\n'
printf "$row" file original ours gifsicle giflib ours/gifsicle ours/giflib decoded
printf "$row" | tr ' ' -
for file in "$@"; do
  "$bench_build/tools/gifrender/gifrender" recode "$file" "$out/ours.gif" 2>/dev/null
  gifsicle "$file" > "$out/gifsicle.gif" 2>/dev/null
  "$bench_build/bench/giflib_recode" "$file" "$out/giflib.gif"
  decoded=$("$bench_build/bench/giflib_recode" --same "$file" "$out/ours.gif" || true)
  ours=$(size "$out/ours.gif") gifsicle=$(size "$out/gifsicle.gif") giflib=$(size "$out/giflib.gif")
  printf "$row" "$(basename "$file")" "$(size "$file")" \
    "$ours" "$gifsicle" "$giflib" "$(ratio "$ours" "$gifsicle")" "$(ratio "$ours" "$giflib")" "$decoded"
done
