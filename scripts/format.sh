#!/usr/bin/env bash
# Formats the C and C++ sources with clang-format and the committed .clang-format.
# Usage: scripts/format.sh           rewrites the files that differ
#        scripts/format.sh --check   changes nothing; names each file that differs and fails if any does
# Only files git knows are read, so build trees and scratch files are left alone.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/deps.sh
require_packages clang-format

mapfile -t sources < <(git ls-files '*.h' '*.cpp' '*.c' ':!:tests/corpus/**')
if [[ "${1:-}" == --check ]]; then
  if ! report=$(clang-format --dry-run --Werror "${sources[@]}" 2>&1); then
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u |
      sed 's/$/: not formatted as .clang-format says/' >&2
    echo "scripts/format.sh formats them" >&2
    exit 1
  fi
  echo "${#sources[@]} sources formatted as .clang-format says"
else
  clang-format -i "${sources[@]}"
fi
