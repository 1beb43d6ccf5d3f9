#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them over the benchmark corpus.
#   bench/run.sh [ROUNDS]
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo"
bench_targets decode_bench render_bench compose_bench frame_cost_bench timing_bench gifrender giflib_compose \
  encode_bench giflib_recode reduce_bench
"$bench_build/bench/decode_bench" --rounds "${1:-9}" tests/corpus/bench/*.gif
echo
"$bench_build/bench/render_bench" --rounds "${1:-9}" tests/corpus/bench/*.gif
echo
"$bench_build/bench/compose_bench" --rounds "${1:-9}" tests/corpus/bench/*.gif
echo
"$bench_build/bench/frame_cost_bench" --rounds "${1:-9}"
echo
bench/compose_e2e.sh "${1:-9}" tests/corpus/bench/*.gif
echo
"$bench_build/bench/encode_bench" --rounds "${1:-9}" tests/corpus/bench/*.gif
echo
bench/encode_size.sh tests/corpus/bench/*.gif
echo
bench/optimize_size.sh tests/corpus/bench/*.gif resources/demo.gif
echo
bench/reduce_quality.sh 3 tests/corpus/photos/*.png
echo
"$bench_build/bench/timing_bench"
