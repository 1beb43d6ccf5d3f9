#!/usr/bin/env bash
# The program's start to its first frame against a minimal SDL2 window's (bench/MinimalWindow.cpp), both
# started in turn in one private X server (Xvfb + openbox) and timed the same way. Not part of CI.
#
#   bench/start_bench.sh [ROUNDS]
#
# Builds tarvo_u and minimal_window in the bench build (bench/common.sh). ROUNDS (default 15) starts of each,
# interleaved. Prints per program:
#   start_ms   median time from starting the process until a poll of the screen sees its window show the
#              picture at client (0, 70): the first frame of the program's Sys/Wii/test.gif, the fill colour
#              of the minimal window (polled every 2 ms straight through Xlib; see window_watch.py)
# and their ratio, program / minimal.
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rounds=${1:-15}
bench_targets tarvo_u minimal_window

PYTHONPATH="$repo/tests/e2e:$repo/bench" python3 - "$bench_build" "$rounds" <<'EOF'
import os
import statistics
import subprocess
import sys
import tempfile
import time

from window_watch import WindowWatch, sampled_rows, uniform_rows
from xsession import Image, XSession, missing_tools

build, rounds = sys.argv[1], int(sys.argv[2])
if missing_tools():
    sys.exit("missing tools: " + " ".join(missing_tools()) + " (scripts/deps.sh lists their packages)")
program = os.path.join(build, "app", "tarvo-u")
minimal = os.path.join(build, "bench", "minimal_window")

with tempfile.TemporaryDirectory() as work:
    picture = os.path.join(work, "first.ppm")
    animation = os.path.join(os.path.dirname(program), "Sys", "Wii", "test.gif")
    subprocess.run(["convert", animation + "[0]", "-depth", "8", picture], check=True)
    with open(picture, "rb") as file:
        first = Image.parse(file.read())

# What each shows at client (0, 70) once its first frame is on the screen.
cases = {
    "program": (program, "Tarvo U", sampled_rows(first)),
    "minimal": (minimal, "Minimal SDL2 window", uniform_rows(first.width, first.height, (0x20, 0x60, 0xA0))),
}
times = {name: [] for name in cases}

with XSession() as session, WindowWatch(session.display) as watch:
    for _ in range(rounds):
        for name, (executable, caption, rows) in cases.items():
            started = time.monotonic()
            process = subprocess.Popen([executable], cwd=tempfile.gettempdir(), env=session.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                shown = watch.wait_until_shown(caption, (0, 70), rows, 30)
                times[name].append((shown - started) * 1000)
            finally:
                process.terminate()
                process.wait()
            # Until its window has gone, the next start could find it.
            session.wait_for(lambda: watch.find(caption) is None, 10, f"the {name}'s window stayed")

for name, values in times.items():
    print(f"{name}_start_ms {statistics.median(values):.0f}  (min {min(values):.0f}, max {max(values):.0f})")
print(f"start_ratio {statistics.median(times['program']) / statistics.median(times['minimal']):.2f}")
EOF
