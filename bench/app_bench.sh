#!/usr/bin/env bash
# The program's cost while it plays an animation, in a private X server (Xvfb + openbox). Not part of CI.
#
#   bench/app_bench.sh [PROGRAM] [SECONDS] [ANIMATION]
#
# PROGRAM defaults to the bench build's app/tarvo-u (bench/common.sh), built first; SECONDS to 20. ANIMATION,
# when given, is played as the test.gif of a copy of the program in a scratch folder; otherwise the program plays
# the Sys/Wii/test.gif beside it (the demo). Prints:
#   first_frame_ms     from starting the process until a poll of the screen (every 2 ms, straight through Xlib;
#                      see window_watch.py) sees the animation's first frame at client (0, 70)
#   cpu_seconds        processor time (user + system, from /proc/<pid>/stat) used while the animation played
#   cpu_percent        the same as a share of one core over the wall time measured
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ -z "${1:-}" ]]; then
  bench_targets tarvo_u
fi
program=$(realpath "${1:-$bench_build/app/tarvo-u}")
seconds=${2:-20}
animation=${3:+$(realpath "$3")}
if [[ ! -x "$program" ]]; then
  echo "No program at $program." >&2
  exit 1
fi

PYTHONPATH="$repo/tests/e2e:$repo/bench" python3 - "$program" "$seconds" "$animation" <<'EOF'
import os
import shutil
import subprocess
import sys
import tempfile
import time

from window_watch import WindowWatch, sampled_rows
from xsession import Image, XSession, missing_tools

program, seconds, animation = sys.argv[1], float(sys.argv[2]), sys.argv[3]
if missing_tools():
    sys.exit("missing tools: " + " ".join(missing_tools()) + " (scripts/deps.sh lists their packages)")

ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the line (utime, stime); the split starts after the command's name at field 3.
    return (int(fields[11]) + int(fields[12])) / ticks


with tempfile.TemporaryDirectory() as work:
    if animation:
        os.makedirs(os.path.join(work, "Sys", "Wii"))
        shutil.copy(animation, os.path.join(work, "Sys", "Wii", "test.gif"))
        program = shutil.copy(program, work)
    picture = os.path.join(work, "first.ppm")
    test_gif = os.path.join(os.path.dirname(program), "Sys", "Wii", "test.gif")
    subprocess.run(["convert", test_gif + "[0]", "-depth", "8", picture], check=True)
    with open(picture, "rb") as file:
        rows = sampled_rows(Image.parse(file.read()))

    with XSession() as session, WindowWatch(session.display) as watch:
        started = time.monotonic()
        process = subprocess.Popen([program], cwd=tempfile.gettempdir(), env=session.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            first_frame_ms = (watch.wait_until_shown("Tarvo U", (0, 70), rows, 30) - started) * 1000
            cpu_before, wall_before = cpu_seconds(process.pid), time.monotonic()
            time.sleep(seconds)
            cpu_used, wall = cpu_seconds(process.pid) - cpu_before, time.monotonic() - wall_before
        finally:
            process.terminate()
            process.wait()

print(f"first_frame_ms {first_frame_ms:.0f}")
print(f"cpu_seconds {cpu_used:.2f}")
print(f"cpu_percent {100 * cpu_used / wall:.1f}")
EOF
