# Sourced by the bench scripts: the repository root, the Debian package lists and the one bench build tree.
#
#   repo         the repository root
#   bench_build  the bench build tree: build-bench, or $TARVO_BENCH_BUILD when set
#   bench_targets TARGET...   configures the tree (Release, the program and the benchmarks, no tests) and builds
#                             the targets named
# shellcheck shell=bash

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_build=${TARVO_BENCH_BUILD:-$repo/build-bench}
# shellcheck source=scripts/deps.sh
source "$repo/scripts/deps.sh"

bench_targets() {
  cmake -S "$repo" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_APP=ON \
    -DTARVO_BENCH=ON >/dev/null
  # The build's progress goes to stderr: stdout is the tables.
  ninja -C "$bench_build" -j2 "$@" >&2
}
