#!/usr/bin/env bash
# The program's cost while it plays the demo, in a private X server (Xvfb + openbox). Not part of CI.
#
#   bench/app_bench.sh [PROGRAM] [SECONDS]
#
# PROGRAM defaults to build-app/app/tarvo-u (scripts/run.sh builds it), SECONDS to 20. Prints:
#   first_frame_ms     from starting the process to the first screenshot that shows the demo's first frame
#                      (screenshots are polled, so this is an upper bound by one screenshot's time)
#   cpu_seconds        processor time (user + system, from /proc/<pid>/stat) used while the demo played
#   cpu_percent        the same as a share of one core over the wall time measured
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$(realpath "${1:-$repo/build-app/app/tarvo-u}")
seconds=${2:-20}
if [[ ! -x "$program" ]]; then
  echo "No program at $program: build it first (scripts/run.sh)." >&2
  exit 1
fi

PYTHONPATH="$repo/tests/e2e" python3 - "$program" "$seconds" "$repo/resources/demo.gif" <<'EOF'
import os
import subprocess
import sys
import tempfile
import time

from xsession import Image, XSession, missing_tools

program, seconds, demo = sys.argv[1], float(sys.argv[2]), sys.argv[3]
if missing_tools():
    sys.exit("missing tools: " + " ".join(missing_tools()) + " (scripts/deps.sh lists their packages)")

with tempfile.TemporaryDirectory() as work:
    subprocess.run(["convert", demo + "[0]", "-depth", "8", os.path.join(work, "first.ppm")], check=True)
    with open(os.path.join(work, "first.ppm"), "rb") as file:
        first = Image.parse(file.read())
row = first.width * 3
expected_rows = [first.data[y * row:(y + 1) * row] for y in range(0, first.height, 16)]

ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the line (utime, stime); the split starts after the command's name at field 3.
    return (int(fields[11]) + int(fields[12])) / ticks


with XSession() as session:
    started = time.monotonic()
    process = subprocess.Popen([program], cwd=tempfile.gettempdir(), env=session.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def shows_first_frame():
            windows = session.windows("Tarvo U")
            if not windows:
                return False
            x, y, _, _ = session.client_geometry(windows[0])
            shot = session.screenshot()
            start = lambda line: ((y + 70 + line) * shot.width + x) * 3
            return all(shot.data[start(line):start(line) + row] == expected
                       for line, expected in zip(range(0, first.height, 16), expected_rows))

        session.wait_for(shows_first_frame, 30, "the first frame never showed")
        first_frame_ms = (time.monotonic() - started) * 1000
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
