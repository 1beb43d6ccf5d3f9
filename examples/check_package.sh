#!/usr/bin/env bash
# Proves the installed package: installs a finished build into a scratch prefix, builds examples/ from a
# copy outside the repository against that prefix alone (CMake package, then pkg-config), runs it on a
# corpus GIF and checks what it prints and the picture it writes against the corpus's expected frame.
#   examples/check_package.sh [BUILD_DIR]   default build/ (scripts/test.sh's GCC build)
# Needs cmake, ninja, g++, pkg-config and ImageMagick (identify, compare).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
fail() {
  echo "check_package: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# The engine's six libraries, its header folders and gifrender: nothing of the program or the user interface.
libraries=$(cd "$prefix/lib" && echo *.a)
[[ "$libraries" == "libtarvo_gif.a libtarvo_gif_make.a libtarvo_gif_render.a libtarvo_gif_session.a \
libtarvo_platform_core.a libtarvo_platform_graphics.a" ]] || fail "installed libraries: $libraries"
folders=$(cd "$prefix/include/tarvo" && find . -mindepth 1 -type d | sort | tr '\n' ' ')
[[ "$folders" == "./gif ./gif/make ./gif/render ./gif/session ./platform ./platform/core ./platform/graphics " ]] ||
  fail "installed header folders: $folders"
[[ -z $(find "$prefix/include" -type f ! -name '*.h') ]] || fail "installed files other than headers in include/"
[[ -f "$prefix/include/tarvo/gif/Version.h" ]] || fail "the version header is not installed"
# Each public header stands on its own: what it includes was installed with it.
for header in $(cd "$prefix/include/tarvo" && find . -name '*.h' | sort); do
  echo "#include \"${header#./}\"" | g++ -std=c++20 -fsyntax-only -I"$prefix/include/tarvo" -x c++ - ||
    fail "the installed header $header does not compile on its own"
done
[[ $("$prefix/bin/gifrender" --version) == "gifrender 0.14.0" ]] || fail "gifrender is not installed in bin/"

# The version file answers requests for 0.14 and no other minor release.
cat >"$scratch/accepts.cmake" <<'CMAKE'
include(${VERSION_FILE})
if(NOT PACKAGE_VERSION_COMPATIBLE)
  message(FATAL_ERROR "${PACKAGE_VERSION} does not answer a request for ${PACKAGE_FIND_VERSION}")
endif()
CMAKE
accepts() {
  cmake -DPACKAGE_FIND_VERSION="$1" -DPACKAGE_FIND_VERSION_MAJOR="${1%%.*}" -DPACKAGE_FIND_VERSION_MINOR="${1#*.}" \
    -DPACKAGE_FIND_VERSION_PATCH=0 -DPACKAGE_FIND_VERSION_COUNT=2 \
    -DVERSION_FILE="$prefix/lib/cmake/TarvoGIF/TarvoGIFConfigVersion.cmake" -P "$scratch/accepts.cmake" >/dev/null 2>&1
}
accepts 0.14 || fail "the package refuses a request for 0.14"
! accepts 0.13 || fail "the package answers a request for 0.13"
! accepts 0.15 || fail "the package answers a request for 0.15"

# The example from a copy, so that nothing of the repository is in reach but what was installed.
mkdir "$scratch/example"
cp "$repo/examples/CMakeLists.txt" "$repo/examples/gifframes.cpp" "$scratch/example/"
cmake -S "$scratch/example" -B "$scratch/example-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
ninja -C "$scratch/example-build" >/dev/null
! grep -qF "$repo" "$scratch/example-build/build.ninja" || fail "the example's build reaches into $repo"

# pkg-config, as a plain build asks it: the file names libpng and threads among what every program needs.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[[ $(pkg-config --modversion tarvo-gif) == 0.14.0 ]] || fail "tarvo-gif.pc has version $(pkg-config --modversion tarvo-gif)"
read -ra pkg_flags <<<"$(pkg-config --cflags --libs tarvo-gif)"
g++ "$scratch/example/gifframes.cpp" "${pkg_flags[@]}" -o "$scratch/gifframes-pkgconfig"

# Every C++ example of the guide (docs/API.md) is a whole program: each is built against the prefix alone,
# so that the guide's code cannot stop compiling unseen.
guide="$scratch/guide"
mkdir "$guide"
awk -v out="$guide" '/^```cpp$/ { n++; file = sprintf("%s/example-%d.cpp", out, n); next }
  /^```$/ { file = ""; next }
  file != "" { print > file }' "$repo/docs/API.md"
examples=("$guide"/example-*.cpp)
[[ -e "${examples[0]}" ]] || fail "docs/API.md has no C++ example"
for example in "${examples[@]}"; do
  g++ "$example" "${pkg_flags[@]}" -o "${example%.cpp}" 2>"$example.log" ||
    fail "$(basename "$example") of docs/API.md does not compile:"$'\n'"$(cat "$example.log")"
done

# Frame 2 of this file is drawn after frame 1 was restored to background: composing it needs the painter's
# disposal rules.
name=animated_transparent_frame_restorebackground_loop
gif="$repo/tests/corpus/gif-test-suite/gifs/$name.gif"
expected="$repo/tests/corpus/gif-test-suite/expected-808080/$name-2.ppm"
expected_listing="100 x 100, 4 frames
frame 0: 100 x 100 at 0,0, delay 100, disposal 1
frame 1: 30 x 30 at 10,10, delay 100, disposal 2
frame 2: 40 x 40 at 20,20, delay 100, disposal 2
frame 3: 30 x 30 at 30,30, delay 100, disposal 2"
for example in "$scratch/example-build/gifframes" "$scratch/gifframes-pkgconfig"; do
  picture="$scratch/frame-2.png"
  rm -f "$picture"
  # A 100 x 100 file composes in milliseconds; the limit catches a play that waits out the file's delays.
  output=$(timeout 10 "$example" "$gif" 2 "$picture") || fail "$example failed or took over 10 s"
  [[ "$output" == "$expected_listing"$'\n'"frame 2 composed: $picture" ]] ||
    fail "$example printed:"$'\n'"$output"
  [[ $(identify -format '%m %w %h' "$picture") == "PNG 100 100" ]] || fail "$picture is not a 100 x 100 PNG"
  differing=$(compare -metric AE "$picture" "$expected" null: 2>&1) || true
  [[ "$differing" == 0 ]] || fail "$picture differs from $expected in $differing pixels"
  # With --alpha: an RGBA picture, clear where nothing is drawn, that shows the same over grey.
  timeout 10 "$example" "$gif" 2 "$picture" --alpha >/dev/null || fail "$example --alpha failed or took over 10 s"
  [[ $(identify -format '%[channels]' "$picture") == srgba ]] || fail "$picture has no alpha channel"
  [[ $(convert "$picture" -format '%[fx:p{0,0}.a]' info:) == 0 ]] || fail "$picture is not clear at 0,0"
  differing=$(convert "$picture" -background '#808080' -flatten ppm:- | compare -metric AE - "$expected" null: 2>&1) ||
    true
  [[ "$differing" == 0 ]] || fail "$picture over grey differs from $expected in $differing pixels"
done
echo "The installed package builds the guide's examples, and the example with CMake and with pkg-config; both"\
  "draw frame 2 as expected, over grey and with alpha."
