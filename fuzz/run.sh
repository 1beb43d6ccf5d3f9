#!/usr/bin/env bash
# Builds the fuzz targets with Clang (AddressSanitizer + UBSan + libFuzzer) and fuzzes the loader.
#   fuzz/run.sh [SECONDS]     default 120; the corpus of real files seeds it, new finds go to build-fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTARVO_FUZZ=ON -DTARVO_BUILD_TESTS=OFF \
  -DTARVO_BUILD_APP=OFF -DTARVO_SANITIZER=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" load_fuzzer
mkdir -p "$build/corpus" "$build/artifacts"
# A frame may declare up to 65535 x 65535 pixels: allocations above 256 MiB fail here and must end in the
# engine's out-of-memory error, so a run never needs gigabytes to explore huge frames.
export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build/fuzz/load_fuzzer" "$build/corpus" tests/corpus/gif-test-suite/gifs tests/corpus/bench \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=16384 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1
