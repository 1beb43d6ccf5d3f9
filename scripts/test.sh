#!/usr/bin/env bash
# Builds everything and runs every test, in six stages; stops at the first failure.
#   0. The sources as .clang-format says (scripts/format.sh --check).
#   1. GCC, RelWithDebInfo, in build/: all tests.
#   2. The library as installed from build/ into a scratch prefix: examples/ built against it alone, with
#      its CMake package and with pkg-config, and run on a corpus file (examples/check_package.sh).
#   3. Clang with AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/: all tests.
#   4. Clang with ThreadSanitizer, in build-tsan/: the tests labelled "threads".
#   5. libFuzzer with AddressSanitizer + UBSan for a bounded time (TARVO_FUZZ_SECONDS, 120), split evenly
#      between the loader with the frame drawing (load_fuzzer), the painters playing (play_fuzzer) and the
#      writer (save_fuzzer).
# Usage: scripts/test.sh
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/deps.sh

require_packages "${TARVO_BUILD_PACKAGES[@]}" "${TARVO_SANITIZER_PACKAGES[@]}" "${TARVO_TEST_TOOL_PACKAGES[@]}" \
  "${TARVO_APP_PACKAGES[@]}" "${TARVO_DESKTOP_TOOL_PACKAGES[@]}"

# Any report ends the test with a failure; leak checks run at exit of every test program.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

passed_stages=()
current_stage=""

report() {
  local status=$?
  echo
  echo "=== Summary"
  local stage
  for stage in "${passed_stages[@]}"; do
    echo "passed: $stage"
  done
  if ((status != 0)); then
    echo "FAILED: ${current_stage:-setting up} (exit status $status)"
  else
    echo "All ${#passed_stages[@]} stages passed."
  fi
}
trap report EXIT

begin_stage() {
  current_stage=$1
  echo
  echo "=== Stage: $current_stage"
}

end_stage() {
  passed_stages+=("$current_stage")
  current_stage=""
}

# build_and_test <build dir> <ctest arguments...>; CMake options come from the cmake_options array.
build_and_test() {
  local build_dir=$1
  shift
  cmake -S . -B "$build_dir" -G Ninja "${cmake_options[@]}"
  ninja -C "$build_dir"
  ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j2 "$@"
}

begin_stage "Format: the sources as .clang-format says"
scripts/format.sh --check
end_stage

begin_stage "GCC build, all tests (build/)"
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
CC=gcc CXX=g++ build_and_test build
end_stage

begin_stage "Installed library: the example built against it with CMake and pkg-config (from build/)"
CC=gcc CXX=g++ examples/check_package.sh build
end_stage

begin_stage "Clang AddressSanitizer + UndefinedBehaviorSanitizer, all tests (build-asan/)"
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTARVO_SANITIZER=address,undefined")
CC=clang CXX=clang++ build_and_test build-asan
end_stage

begin_stage "Clang ThreadSanitizer, tests labelled threads (build-tsan/)"
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZER=thread)
CC=clang CXX=clang++ build_and_test build-tsan -L threads
end_stage

begin_stage "libFuzzer on the loader, the painters and the writer, bounded (build-fuzz/)"
fuzz/run.sh "${TARVO_FUZZ_SECONDS:-120}"
end_stage
