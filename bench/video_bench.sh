#!/usr/bin/env bash
# Video to GIF beside ffmpeg: three scenes of 30 frames of 320 x 240 at 20 frames a second (delay 5), made
# from the photographs by bench/video_scenes (VideoScenes.cpp says what each holds), turned into animations
# by `gifrender make` and by ffmpeg's two passes (run with -y as well, to write over the round before's files):
#
#   ffmpeg -v error -framerate 20 -i f%03d.png -vf palettegen=stats_mode=diff|full pal.png
#   ffmpeg -v error -framerate 20 -i f%03d.png -i pal.png -lavfi paletteuse out.gif
#
#   bench/video_bench.sh [ROUNDS] [-- MAKE OPTION...]
#
# Ours is `gifrender make OUT f000.png ... f029.png --delay 5 MAKE OPTION...`, so other settings are tried
# without editing the script. Both dither with their defaults (ffmpeg's sierra2_4a). For each scene and tool
# the table gives the file's bytes; the mean SSIM of what the animation shows at each source frame's time
# against that frame (bench/video_quality, VideoQuality.cpp, over `gifrender compose`'s pictures: higher is
# better, 1 the same); "still changed", the share of (still pixel, consecutive frame pair) where the shown
# colour changes (lower is better; the scene's still pixels are those of one colour throughout, the noisy
# scene's those of its noise-free ball scene, and the pan has none: "-"); the wall time of the whole
# processes, ffmpeg's two together, the median of ROUNDS runs (default 3); and bytes and time as ratios to
# "ffmpeg best", the smaller file of ffmpeg's two settings (its row reads 1.00).
#
# The memory case, run once: 600 frames of 640 x 360 panning across a photograph, made by ffmpeg as a
# YUV4MPEG2 stream and read by `gifrender make OUT - --fps 30 MAKE OPTION...` from standard input; its
# peak resident memory (/usr/bin/time -v) beside ffmpeg's one-process palettegen and paletteuse of the same
# stream (split, so it holds every frame until the palette is made). A make that refuses the stream is
# skipped with its message.
#
# Runs the bench build's bench/video_scenes, bench/video_quality and tools/gifrender/gifrender
# (bench/common.sh). The work folder lies in the bench build, on a disk rather than in memory, as the
# files of a real run would.
# The table's row format is kept in a variable.
# shellcheck disable=SC2059
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rounds=3
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  rounds=$1
  shift
fi
if [[ $# -gt 0 ]]; then
  if [[ "$1" != -- ]]; then
    echo "usage: bench/video_bench.sh [ROUNDS] [-- MAKE OPTION...]" >&2
    exit 2
  fi
  shift
fi
make_options=("$@")
if [[ -z "${EPOCHREALTIME:-}" ]]; then
  echo "video_bench.sh needs bash 5 or later (for \$EPOCHREALTIME)" >&2
  exit 1
fi
require_packages "${TARVO_BENCH_TOOL_PACKAGES[@]}"
bench_targets gifrender video_scenes video_quality

gifrender=$bench_build/tools/gifrender/gifrender
quality=$bench_build/bench/video_quality
out=$(mktemp -d -p "$bench_build" video-bench.XXXXXX)
trap 'rm -rf "$out"' EXIT
if [[ $(df --output=fstype "$out" | tail -n 1) == tmpfs ]]; then
  echo "note: $out is in memory (tmpfs); the times leave out the disk" >&2
fi

"$quality" --self-test
"$bench_build/bench/video_scenes" "$repo/tests/corpus/photos" "$out/scenes"

# Runs a command, its output to the work folder; a failure shows what it said and ends the script.
run() {
  if ! "$@" >"$out/said" 2>&1; then
    echo "failed: $*" >&2
    cat "$out/said" >&2
    exit 1
  fi
}

# The median wall time of ROUNDS runs of a command, in ms, by bash's own clock (a `date` process on each
# side would add its start-up to every figure).
timed() {
  local i start end
  for ((i = 0; i < rounds; i++)); do
    start=${EPOCHREALTIME/[^0-9]/}
    run "$@"
    end=${EPOCHREALTIME/[^0-9]/}
    echo $((end - start))
  done | sort -n | awk '{t[NR] = $1} END {printf "%.0f", t[int((NR + 1) / 2)] / 1000}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
percent() { awk -v a="$1" 'BEGIN {if (a == "-") print a; else printf "%.2f%%", 100 * a}'; }

ours() { "$gifrender" make "$2" "$1"/f*.png --delay 5 "${make_options[@]}"; }
# ffmpeg STATS SCENE OUT: both passes.
ffmpeg_passes() {
  ffmpeg -v error -y -framerate 20 -i "$2/f%03d.png" -vf "palettegen=stats_mode=$1" "$out/palette.png"
  ffmpeg -v error -y -framerate 20 -i "$2/f%03d.png" -i "$out/palette.png" -lavfi paletteuse "$3"
}

# SCENE GIF: "ssim still-changed" of what the GIF shows, into the file "measured".
measured() {
  rm -rf "$out/composed"
  if ! "$gifrender" compose "$2" "$out/composed" >"$out/paints" 2>"$out/said"; then
    echo "failed: gifrender compose $2" >&2
    cat "$out/said" >&2
    exit 1
  fi
  "$quality" "$1" "$out/composed" "$out/paints" 5 >"$out/measured"
}

echo "ours: gifrender make OUT FRAME... --delay 5${make_options[*]:+ ${make_options[*]}}; times the median of $rounds"
echo
row='| %-6s | %-11s | %9s | %6s | %13s | %7s | %10s | %9s |\n'
printf "$row" scene tool bytes SSIM "still changed" ms "bytes/best" "time/best"
printf "$row" | tr ' ' -
for scene in pan ball noisy; do
  frames=$out/scenes/$scene
  declare -A bytes=() ms=() ssim=() still=()
  tools=(ours "ffmpeg diff" "ffmpeg full")
  for tool in "${tools[@]}"; do
    gif=$out/$scene-${tool// /-}.gif
    case "$tool" in
      ours) ms[$tool]=$(timed ours "$frames" "$gif") ;;
      *) ms[$tool]=$(timed ffmpeg_passes "${tool#ffmpeg }" "$frames" "$gif") ;;
    esac
    bytes[$tool]=$(stat -c %s "$gif")
    measured "$frames" "$gif"
    read -r "ssim[$tool]" "still[$tool]" <"$out/measured"
  done
  best="ffmpeg diff"
  if [[ ${bytes["ffmpeg full"]} -lt ${bytes["ffmpeg diff"]} ]]; then
    best="ffmpeg full"
  fi
  for tool in "${tools[@]}"; do
    printf "$row" "$scene" "$tool" "${bytes[$tool]}" "${ssim[$tool]}" "$(percent "${still[$tool]}")" "${ms[$tool]}" \
      "$(ratio "${bytes[$tool]}" "${bytes[$best]}")" "$(ratio "${ms[$tool]}" "${ms[$best]}")"
  done
done

# The memory case: the stream is made afresh for each reader, which alone is measured.
stream() {
  ffmpeg -v error -loop 1 -i "$repo/tests/corpus/photos/harvesters.png" \
    -vf "crop=640:360:n*7/8:250,format=yuv420p" -frames:v 600 -f yuv4mpegpipe -
}
# TOOL COMMAND...: the command reading the stream on its standard input, under /usr/bin/time -v; prints the
# row, or keeps a note with the first line it wrote when it fails. The stream's own complaint of a reader gone early
# is not of interest.
memory_row() {
  local tool=$1 statuses
  shift
  rm -f "$out/memory.gif"
  set +e
  stream 2>/dev/null | /usr/bin/time -v -o "$out/time" "$@" >"$out/said" 2>&1
  statuses=("${PIPESTATUS[@]}")
  set -e
  if ((statuses[1] != 0)); then
    notes+=("$tool: skipped, it ended with status ${statuses[1]}: $(head -n 1 "$out/said")")
    return
  fi
  local kb seconds
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/time")
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$out/time")
  printf "$memory_row" "$tool" "$(stat -c %s "$out/memory.gif")" "$((kb / 1024))" "$seconds"
}
echo
echo "600 frames of 640 x 360 as YUV4MPEG2 on standard input, once:"
echo
memory_row='| %-30s | %9s | %12s | %12s |\n'
printf "$memory_row" tool bytes "peak RSS MB" "wall m:ss"
printf "$memory_row" | tr ' ' -
notes=()
memory_row ours "$gifrender" make "$out/memory.gif" - --fps 30 "${make_options[@]}"
memory_row "ffmpeg palettegen + paletteuse" ffmpeg -v error -y -f yuv4mpegpipe -i - \
  -lavfi "split[frames][counted];[counted]palettegen=stats_mode=diff[palette];[frames][palette]paletteuse" \
  "$out/memory.gif"
if ((${#notes[@]} > 0)); then
  echo
  printf '%s\n' "${notes[@]}"
fi
