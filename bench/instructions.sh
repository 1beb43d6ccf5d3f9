#!/usr/bin/env bash
# Instructions per decoded pixel (sum of frame areas) for one warm decode of each file, by the engine and
# by giflib, counted by callgrind: a figure that the machine's noise does not move.
#   bench/instructions.sh [FILE...]     (default: the benchmark corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_APP=OFF \
  -DTARVO_BENCH=ON >/dev/null
ninja -C "$build" -j2 decode_once >/dev/null
files=("$@")
[[ ${#files[@]} -gt 0 ]] || files=(tests/corpus/bench/*.gif)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions collected inside measuredDecode, and the pixels the program printed.
count() {
  local pixels
  pixels=$(valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no \
    --toggle-collect='*measuredDecode*' "$build/bench/decode_once" "$1" "$2" 2>/dev/null)
  local instructions
  instructions=$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  awk -v i="$instructions" -v p="$pixels" 'BEGIN {printf "%.1f", i / p}'
}

printf '%-40s %12s %12s %8s\n' file "ours instr/px" giflib ratio
for file in "${files[@]}"; do
  ours=$(count engine "$file")
  theirs=$(count giflib "$file")
  printf '%-40s %12s %12s %7.2fx\n' "$(basename "$file")" "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print a / b}')"
done
