#!/usr/bin/env bash
# Builds the fuzz targets with Clang (AddressSanitizer + UBSan + libFuzzer) and runs them one after the
# other, splitting the time evenly between them.
#   fuzz/run.sh [SECONDS] [TARGET...]   default 120 seconds over load_fuzzer, play_fuzzer, save_fuzzer and optimize_fuzzer
# The corpus of real files seeds every target; new finds go to build-fuzz/corpus/<target>, crashes to
# build-fuzz/artifacts/<target>-*. TARVO_FUZZ_BUILD_DIR names another build directory than build-fuzz, for
# runs beside someone else's.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
shift $(($# > 0 ? 1 : 0))
targets=("$@")
((${#targets[@]} > 0)) || targets=(load_fuzzer play_fuzzer save_fuzzer optimize_fuzzer)
build="${TARVO_FUZZ_BUILD_DIR:-build-fuzz}"
seeds=(tests/corpus/gif-test-suite/gifs tests/corpus/bench)
max_len=16384

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTARVO_FUZZ=ON -DTARVO_BUILD_TESTS=OFF \
  -DTARVO_BUILD_APP=OFF -DTARVO_SANITIZER=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j2 "${targets[@]}"
mkdir -p "$build/artifacts"

# play_fuzzer reads four setting bytes ahead of the GIF (see fuzz/PlayFuzzer.cpp): each corpus file seeds
# it behind a few prefixes, so that threaded and unthreaded plays, the speeds and the geometries all start
# from real animations. Only the first max_len bytes of a file are ever read.
play_seeds() {
  local dir="$build/seeds/play_fuzzer"
  rm -rf "$dir"
  mkdir -p "$dir"
  # flags (2 bytes, little-endian), speed, geometry
  local prefixes=(
    '\x8f\x06\xff\x10'  # the default flags, threaded, never waiting
    '\x8e\x06\x01\x50'  # the same without thread, into a rectangle hanging off the canvas
    '\x5f\x01\x00\x85'  # threaded, direct, tiled, repeating for ever, held at speed 0, own background
    '\x8d\x00\x40\x3f'  # threaded, opaque, at 64 percent of real time, the largest canvas
  )
  local file i
  for file in tests/corpus/gif-test-suite/gifs/*.gif tests/corpus/bench/*.gif; do
    for i in "${!prefixes[@]}"; do
      { printf '%b' "${prefixes[$i]}"; head -c "$max_len" "$file"; } >"$dir/$i-$(basename "$file")"
    done
  done
}

# The pixel budget holds an input of at most 16 KiB to some 47 Mpix, whatever it declares: its largest
# buffer, a 32-bit bitmap of the screen, stays under 190 MiB. An allocation above 256 MiB means the budget
# was escaped, and ends the run as a find.
export ASAN_OPTIONS="max_allocation_size_mb=256:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
per_target=$((seconds / ${#targets[@]}))
((per_target > 0)) || per_target=1
for target in "${targets[@]}"; do
  case "$target" in
    play_fuzzer) play_seeds; target_seeds=("$build/seeds/play_fuzzer"); target_len=$((max_len + 4)) ;;
    *) target_seeds=("${seeds[@]}"); target_len=$max_len ;;
  esac
  echo "=== $target for $per_target s"
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/$target" "$build/corpus/$target" "${target_seeds[@]}" \
    -max_total_time="$per_target" -timeout=20 -rss_limit_mb=4096 -max_len="$target_len" \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1
done
