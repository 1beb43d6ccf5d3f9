#!/usr/bin/env bash
# What files cost that declare more pixels than they hold, and what the largest real ones cost. Not part of CI.
#
#   bench/budget_bench.sh [EARLIER_BUILD]
#
# Builds the bench build (bench/common.sh), writes the files of bench/BudgetFiles.cpp and
# measures, for each file:
#   info      `gifrender info FILE`: peak resident memory and wall time
#   compose   `gifrender compose FILE DIR` into a scratch folder (removed afterwards): the same
#   program   the program with the file as its test.gif, in a private X server: the time until its window or
#             its error box shows, its peak resident memory three seconds later, and the time SIGTERM then
#             takes to end it, with its exit code
# and what making costs:
#   make      `gifrender make OUT PICTURE` of a 6000 x 6000 photograph (tests/corpus/photos/peacock.png
#             enlarged with ImageMagick's convert): peak resident memory, wall time, and the peak beyond the
#             GIF written as a multiple of the picture's RGBA (width x height x 4); the goal is at most 1.5,
#             and making holds at most the picture and an index a pixel beside the GIF (about 1.0 here, a
#             32-bit picture with transparency about 1.25)
#   bomb      the same of a PNG that declares 18432 x 18432 over a few hundred bytes of data: refused with
#             "Picture exceeds the pixel limit" at once, costing next to nothing
# EARLIER_BUILD: a build folder of another version (its tools/gifrender/gifrender and app/tarvo-u) measured
# the same way, beside. Every run is stopped after 20 s (120 s for the real files) or past 8 GiB.
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo"
bench_targets budget_files gifrender tarvo_u
files=$(mktemp -d /tmp/tarvo-budget-XXXXXX)
trap 'rm -rf "$files"' EXIT
"$bench_build/bench/budget_files" "$files" tests/corpus/gif-test-suite/gifs

PYTHONPATH="$repo/tests/e2e" python3 - "$files" "$bench_build" "${1:-}" <<'EOF'
import glob
import os
import shutil
import signal
import subprocess
import sys
import struct
import tempfile
import time
import zlib

from xsession import XSession

files, build, earlier = sys.argv[1], sys.argv[2], sys.argv[3]
GIB = 1 << 30
MEMORY_LIMIT = 8 * GIB


def peak_rss(pid):
    """VmHWM of a running process, in bytes (0 once it has gone)."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def watch(process, seconds, until=None):
    """Polls the process until it ends, `until` holds, or a limit is passed. Returns (peak, wall, stopped)."""
    start = time.monotonic()
    peak = 0
    while True:
        peak = max(peak, peak_rss(process.pid))
        if process.poll() is not None:
            return peak, time.monotonic() - start, None
        if until is not None and until():
            return peak, time.monotonic() - start, None
        if peak > MEMORY_LIMIT:
            return peak, time.monotonic() - start, "stopped past 8 GiB"
        if time.monotonic() - start > seconds:
            return peak, time.monotonic() - start, f"stopped after {seconds} s"
        time.sleep(0.02)


def tool_run(gifrender, command, path, seconds):
    out = tempfile.mkdtemp(prefix="tarvo-budget-out-")
    arguments = [gifrender, command, path] + ([out] if command == "compose" else [])
    process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak, wall, stopped = watch(process, seconds)
    if stopped:
        process.kill()
    process.wait()
    shutil.rmtree(out, ignore_errors=True)
    message = stopped or f"exit {process.returncode} {process.stderr.read().decode().strip()[:48]}"
    return f"{peak / GIB:6.2f} GiB {wall:6.2f} s  {message}"


def program_run(session, program, path, seconds):
    folder = tempfile.mkdtemp(prefix="tarvo-budget-app-")
    os.makedirs(os.path.join(folder, "Sys", "Wii"))
    shutil.copy(program, folder)
    shutil.copy(path, os.path.join(folder, "Sys", "Wii", "test.gif"))
    process = subprocess.Popen([os.path.join(folder, os.path.basename(program))], cwd=folder, env=session.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        shown = lambda: session.windows("TarvoU") or session.windows("Tarvo U")
        peak, wall, stopped = watch(process, seconds, shown)
        if not stopped and process.poll() is None:
            # The first frame is composed after the window shows: watch it play for a while.
            settle = time.monotonic() + 3
            later, _, stopped = watch(process, seconds, lambda: time.monotonic() > settle)
            peak = max(peak, later)
        if stopped:
            return f"{peak / GIB:6.2f} GiB {wall:6.2f} s  {stopped}"
        what = "box" if session.windows("TarvoU") else "window"
        ended = time.monotonic()
        process.send_signal(signal.SIGTERM)
        try:
            code = process.wait(10)
            term = f"SIGTERM: exit {code} in {time.monotonic() - ended:.2f} s"
        except subprocess.TimeoutExpired:
            term = "SIGTERM ignored for 10 s"
        return f"{peak / GIB:6.2f} GiB {wall:6.2f} s  {what} shown; {term}"
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(folder, ignore_errors=True)


def png_declaring(width, height, data):
    """An 8-bit RGB PNG whose header says width x height, with `data` deflated as its image data."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


def make_run(gifrender, picture, rgba, seconds):
    out = tempfile.mkdtemp(prefix="tarvo-budget-make-")
    gif = os.path.join(out, "out.gif")
    process = subprocess.Popen([gifrender, "make", gif, picture], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak, wall, stopped = watch(process, seconds)
    if stopped:
        process.kill()
    process.wait()
    written = os.path.getsize(gif) if os.path.exists(gif) else 0
    shutil.rmtree(out, ignore_errors=True)
    message = stopped or f"exit {process.returncode} {process.stderr.read().decode().strip()[-48:]}"
    ratio = (peak - written) / rgba
    return (f"{peak / 2**20:7.1f} MiB {wall:6.2f} s  GIF {written / 2**20:.1f} MiB, "
            f"(peak - GIF) / RGBA {ratio:.2f} (goal <= 1.5)  {message}")


versions = [("now", build)] + ([("earlier", os.path.abspath(earlier))] if earlier else [])
paths = sorted(glob.glob(os.path.join(files, "*", "*.gif")))
with XSession() as session:
    for path in paths:
        group = os.path.basename(os.path.dirname(path))
        seconds = 120 if group == "real" else 20
        print(f"{group}/{os.path.basename(path)} ({os.path.getsize(path)} bytes)", flush=True)
        for label, folder in versions:
            gifrender = os.path.join(folder, "tools", "gifrender", "gifrender")
            program = os.path.join(folder, "app", "tarvo-u")
            print(f"  {label:8} info     {tool_run(gifrender, 'info', path, seconds)}", flush=True)
            print(f"  {label:8} compose  {tool_run(gifrender, 'compose', path, seconds)}", flush=True)
            print(f"  {label:8} program  {program_run(session, program, path, seconds)}", flush=True)

side = 6000
photo = os.path.join(files, "photo-6000.png")
subprocess.run(["convert", "tests/corpus/photos/peacock.png", "-resize", f"{side}x{side}!", photo], check=True)
bomb = os.path.join(files, "bomb.png")
with open(bomb, "wb") as f:
    f.write(png_declaring(18432, 18432, bytes(1000)))
for name, picture, rgba in ((f"make/photo-6000.png {side} x {side}", photo, side * side * 4),
                            ("make/bomb.png 18432 x 18432", bomb, 18432 * 18432 * 4)):
    print(f"{name} ({os.path.getsize(picture)} bytes, RGBA {rgba / 2**20:.0f} MiB)", flush=True)
    for label, folder in versions:
        gifrender = os.path.join(folder, "tools", "gifrender", "gifrender")
        print(f"  {label:8} make     {make_run(gifrender, picture, rgba, 120)}", flush=True)
EOF
