#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them over the benchmark corpus.
#   bench/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_APP=OFF \
  -DTARVO_BENCH=ON >/dev/null
ninja -C "$build" -j2 decode_bench render_bench compose_bench frame_cost_bench timing_bench gifrender giflib_compose \
  encode_bench giflib_recode reduce_bench
"$build/bench/decode_bench" --rounds "${1:-9}" tests/corpus/bench/*.gif
echo
"$build/bench/render_bench" --rounds "${1:-9}" tests/corpus/bench/*.gif
echo
"$build/bench/compose_bench" --rounds "${1:-9}" tests/corpus/bench/*.gif
echo
"$build/bench/frame_cost_bench" --rounds "${1:-9}"
echo
bench/compose_e2e.sh "$build" "${1:-9}" tests/corpus/bench/*.gif
echo
"$build/bench/encode_bench" --rounds "${1:-9}" tests/corpus/bench/*.gif
echo
bench/encode_size.sh "$build" tests/corpus/bench/*.gif
echo
bench/optimize_size.sh "$build" tests/corpus/bench/*.gif resources/demo.gif
echo
bench/reduce_quality.sh "$build" 3 tests/corpus/photos/*.png
echo
"$build/bench/timing_bench"
