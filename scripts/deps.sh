# shellcheck shell=bash
# Debian packages the build and the tests need, and the one function that makes sure they are there.
# Sourced by run.sh and test.sh; not run on its own.
#
# Every package list lives here, so the next tool the project needs is added in one place.

# The lists are read by the scripts that source this file.
# shellcheck disable=SC2034

# Compiler, build system and the test framework (googletest brings the gtest/gmock sources and CMake files);
# libpng (with zlib) for the platform layer's PNG pictures; pkg-config, through which a program finds the
# installed library (tarvo-gif.pc) as well as the CMake package.
TARVO_BUILD_PACKAGES=(g++ cmake ninja-build googletest libgtest-dev libgmock-dev libpng-dev pkg-config)
# Clang with its sanitizer runtimes; llvm provides llvm-symbolizer so sanitizer stack traces show file:line.
TARVO_SANITIZER_PACKAGES=(clang libclang-rt-14-dev llvm)
# Tools the tests use but the program never links: giflib is the reference decoder of the conformance tests;
# python3 runs the script that draws the compiled-in resources, to prove the committed files are its output;
# clang-format holds the code to .clang-format (scripts/format.sh).
TARVO_TEST_TOOL_PACKAGES=(libgif-dev python3 clang-format)
# Peers that only the benchmarks measure against: gifsicle's plain rewrite beside the engine's writer
# (bench/encode_size.sh) and its -O3 beside the optimiser (bench/optimize_size.sh), ImageMagick's and
# pngquant's colour reduction beside the engine's (bench/reduce_quality.sh), ffmpeg's video to GIF beside
# making (bench/video_bench.sh); those scripts install them.
TARVO_BENCH_TOOL_PACKAGES=(gifsicle imagemagick pngquant ffmpeg)
# What the program builds on: SDL2 for its window, SDL2_ttf with the DejaVu fonts for the text of its error
# box and the font measurement of its form, Xlib for the window's class and caption buttons (found through
# pkg-config, which the build packages bring).
TARVO_APP_PACKAGES=(libsdl2-dev libsdl2-ttf-dev libx11-dev fonts-dejavu-core)
# A private X desktop for the end-to-end tests, for run.sh without a display and for bench/app_bench.sh:
# the server, a window manager, tools that find, drive and measure windows, and screenshots (import).
TARVO_DESKTOP_TOOL_PACKAGES=(xvfb xauth openbox xdotool wmctrl x11-utils imagemagick python3)

# Packages among the arguments that dpkg does not report as installed.
missing_packages() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null || true)
    if [[ "$status" != installed ]]; then
      printf '%s\n' "$package"
    fi
  done
}

# require_packages pkg...: installs what is missing when running as root; otherwise names the missing
# packages with the command that installs them, and exits 1.
TARVO_APT_UPDATED=false
require_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  local install=(apt-get install -y --no-install-recommends "${missing[@]}")
  if ((EUID != 0)); then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    echo "  apt-get update && ${install[*]}" >&2
    exit 1
  fi
  echo "Installing Debian packages: ${missing[*]}"
  if [[ "$TARVO_APT_UPDATED" != true ]]; then
    apt-get update
    TARVO_APT_UPDATED=true
  fi
  DEBIAN_FRONTEND=noninteractive "${install[@]}"
}
