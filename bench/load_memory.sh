#!/usr/bin/env bash
# Peak resident memory of a process that reads a file into memory and loads it, against what a load may
# cost: one byte per frame pixel, plus the file, plus 16 MiB.
#   bench/load_memory.sh [FILE...]     (default: the benchmark corpus)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo"
bench_targets decode_once
files=("$@")
[[ ${#files[@]} -gt 0 ]] || files=(tests/corpus/bench/*.gif)

printf '%-40s %12s %12s %8s\n' file "peak KiB" "allowed KiB" share
for file in "${files[@]}"; do
  pixels=$("$bench_build/bench/decode_once" engine "$file")
  peak=$({ /usr/bin/time -f '%M' "$bench_build/bench/decode_once" engine "$file" >/dev/null; } 2>&1)
  allowed=$(((pixels + $(stat -c %s "$file")) / 1024 + 16384))
  printf '%-40s %12s %12s %7.2fx\n' "$(basename "$file")" "$peak" "$allowed" "$(awk -v a="$peak" -v b="$allowed" 'BEGIN {print a / b}')"
done
