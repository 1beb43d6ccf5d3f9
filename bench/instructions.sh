#!/usr/bin/env bash
# Instructions per pixel (sum of frame areas) for one warm decode and one warm encode of each file, by the
# engine and by giflib, counted by callgrind: a figure that the machine's noise does not move.
#   bench/instructions.sh [FILE...]     (default: the benchmark corpus)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo"
bench_targets decode_once encode_once
files=("$@")
[[ ${#files[@]} -gt 0 ]] || files=(tests/corpus/bench/*.gif)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# count decode|encode engine|giflib FILE: instructions collected inside measuredDecode or measuredEncode,
# divided by the pixels the program printed.
count() {
  local pixels
  pixels=$(valgrind --tool=callgrind --callgrind-out-file="$out/cg" --collect-atstart=no \
    --toggle-collect="*measured${1^}*" "$bench_build/bench/$1_once" "$2" "$3" 2>/dev/null)
  local instructions
  instructions=$(callgrind_annotate "$out/cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  awk -v i="$instructions" -v p="$pixels" 'BEGIN {printf "%.1f", i / p}'
}

for job in decode encode; do
  printf '%-40s %12s %12s %8s\n' "$job: file" "ours instr/px" giflib ratio
  for file in "${files[@]}"; do
    ours=$(count "$job" engine "$file")
    theirs=$(count "$job" giflib "$file")
    printf '%-40s %12s %12s %7.2fx\n' "$(basename "$file")" "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print a / b}')"
  done
  echo
done
