#!/usr/bin/env bash
# Builds the program and starts it. Usage: scripts/run.sh
#
# With a display ($DISPLAY set) the program simply runs until its window is closed. Without one it runs in a
# private X server (Xvfb, with openbox as the window manager) for a few seconds: the script takes a
# screenshot, says where it is, and closes the window as a user would.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source scripts/deps.sh

require_packages "${TARVO_BUILD_PACKAGES[@]}" "${TARVO_APP_PACKAGES[@]}"
if [[ -z "${DISPLAY:-}" ]]; then
  require_packages "${TARVO_DESKTOP_TOOL_PACKAGES[@]}"
fi

# The program alone: the tests and their tools are scripts/test.sh's business. The build puts the demo
# animation beside the program as Sys/Wii/test.gif.
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BUILD_TESTS=OFF
ninja -C build-app
program="$repo/build-app/app/tarvo-u"

if [[ -n "${DISPLAY:-}" ]]; then
  exec "$program"
fi

screenshot="$repo/build-app/screenshot.png"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the descriptor it is given.
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$number_file" 2>/dev/null &
pids+=("$!")
for _ in $(seq 100); do
  [[ -s "$number_file" ]] && break
  sleep 0.1
done
number=$(cat "$number_file")
rm -f "$number_file"
if [[ -z "$number" ]]; then
  echo "Xvfb did not start." >&2
  exit 1
fi
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

echo "No display: running the program in Xvfb on $DISPLAY."
"$program" &
program_pid=$!
pids+=("$program_pid")
sleep 4
import -window root "$screenshot"
echo "Screenshot of the running program: $screenshot"

# Close the main window through the window manager, or the error box first if one is showing.
if xdotool search --onlyvisible --name '^TarvoU$' >/dev/null 2>&1; then
  echo "The program showed an error box (its text is above); answering it."
  xdotool search --onlyvisible --name '^TarvoU$' windowactivate --sync >/dev/null 2>&1 || true
  xdotool key Return
  sleep 1
fi
wmctrl -c "Tarvo U" || true
status=0
wait "$program_pid" || status=$?
echo "The program ended with exit code $status."
exit "$status"
