#!/usr/bin/env bash
# Peak resident memory of a process that reads a file into memory and loads it, against what a load may
# cost: one byte per frame pixel, plus the file, plus 16 MiB.
#   bench/load_memory.sh [FILE...]     (default: the benchmark corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_APP=OFF \
  -DTARVO_BENCH=ON >/dev/null
ninja -C "$build" -j2 decode_once >/dev/null
files=("$@")
[[ ${#files[@]} -gt 0 ]] || files=(tests/corpus/bench/*.gif)

printf '%-40s %12s %12s %8s\n' file "peak KiB" "allowed KiB" share
for file in "${files[@]}"; do
  pixels=$("$build/bench/decode_once" engine "$file")
  peak=$({ /usr/bin/time -f '%M' "$build/bench/decode_once" engine "$file" >/dev/null; } 2>&1)
  allowed=$(((pixels + $(stat -c %s "$file")) / 1024 + 16384))
  printf '%-40s %12s %12s %7.2fx\n' "$(basename "$file")" "$peak" "$allowed" "$(awk -v a="$peak" -v b="$allowed" 'BEGIN {print a / b}')"
done
