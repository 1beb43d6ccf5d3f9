#!/usr/bin/env bash
# Builds the program and starts it. Usage: scripts/run.sh
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/deps.sh

require_packages "${TARVO_BUILD_PACKAGES[@]}"

# The program alone: the tests and their tools are scripts/test.sh's business.
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BUILD_TESTS=OFF
ninja -C build-app

# Starting the program goes here once app/ builds it.
echo "The program has not been built yet: only the GIF engine and its tests exist so far." >&2
echo "Run scripts/test.sh to build and run the tests." >&2
exit 1
