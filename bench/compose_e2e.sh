#!/usr/bin/env bash
# Composing end to end, as a user runs it: the whole `gifrender compose FILE DIR` process against the whole
# giflib_compose process (bench/GiflibCompose.cpp: giflib's DGifSlurp and a plain compositor) writing the
# same PPM files, measured in the same run. Not a test, and not part of CI.
#
#   bench/compose_e2e.sh ROUNDS FILE...
#
# Runs the bench build's tools/gifrender/gifrender and bench/giflib_compose (bench/common.sh). Per file, one untimed run
# of each first writes both sets of pictures, and the table says whether they are the same files (count
# and bytes); then the rounds alternate the two programs, each writing into an emptied folder on tmpfs
# (/dev/shm, when there is one), and the medians of wall time and peak resident memory (through /usr/bin/time,
# when installed) are shown. ratio =
# giflib's time / ours: above 1 we are faster.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_targets gifrender giflib_compose
rounds=$1
shift
python3 - "$bench_build" "$rounds" "$@" <<'EOF'
import filecmp
import os
import shutil
import statistics
import sys
import tempfile
import time

build, rounds, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
ours = os.path.join(build, "tools", "gifrender", "gifrender")
theirs = os.path.join(build, "bench", "giflib_compose")
scratch = tempfile.mkdtemp(prefix="tarvo-compose-e2e-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)


# Peak memory through /usr/bin/time (Debian's `time`) when it is there: a child that this interpreter spawned
# would count the interpreter's own memory as its peak. Both programs pay its fork alike.
gnu_time = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run(command, folder):
    """Wall seconds and peak resident MiB (None without /usr/bin/time) of one run into an emptied folder."""
    shutil.rmtree(folder, ignore_errors=True)
    errors, peak = os.path.join(scratch, "stderr"), os.path.join(scratch, "peak")
    full = command + [folder]
    if gnu_time:
        full = [gnu_time, "-q", "-o", peak, "-f", "%M"] + full
    actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, errors, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    start = time.perf_counter()
    pid = os.posix_spawn(full[0], full, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        with open(errors) as text:
            sys.exit(f"{' '.join(command)} failed ({code}): {text.read().strip()}")
    if not gnu_time:
        return seconds, None
    with open(peak) as text:
        return seconds, int(text.read().split()[-1]) / 1024


def mib(values):
    return "-" if None in values else f"{statistics.median(values):.1f}"


def same_pictures(a, b):
    names = sorted(os.listdir(a))
    if not names or names != sorted(os.listdir(b)):
        return False
    return all(filecmp.cmp(os.path.join(a, n), os.path.join(b, n), shallow=False) for n in names)


try:
    print(f"whole processes writing every frame as PPM; median of {rounds} rounds; ratio = giflib time / ours")
    print()
    print(f"| {'file':36} | {'frames':>6} | {'ours ms':>8} | {'ours MiB':>8} | {'giflib ms':>9} | {'giflib MiB':>10} "
          f"| {'ratio':>6} | same |")
    print(f"|{'-' * 38}|{'-' * 8}|{'-' * 10}|{'-' * 10}|{'-' * 11}|{'-' * 12}|{'-' * 8}|------|")
    for path in files:
        mine, reference = os.path.join(scratch, "ours"), os.path.join(scratch, "giflib")
        run([ours, "compose", path], mine)
        run([theirs, path], reference)
        same = same_pictures(mine, reference)
        frames = len(os.listdir(mine))
        times, memories = {"ours": [], "giflib": []}, {"ours": [], "giflib": []}
        for _ in range(rounds):
            for side, command, folder in (("ours", [ours, "compose", path], mine), ("giflib", [theirs, path], reference)):
                seconds, peak_mib = run(command, folder)
                times[side].append(seconds)
                memories[side].append(peak_mib)
        t_ours, t_theirs = statistics.median(times["ours"]), statistics.median(times["giflib"])
        print(f"| {os.path.basename(path):36} | {frames:6d} | {t_ours * 1e3:8.1f} | {mib(memories['ours']):>8} "
              f"| {t_theirs * 1e3:9.1f} | {mib(memories['giflib']):>10} | {t_theirs / t_ours:5.2f}x "
              f"| {'yes' if same else 'NO':>4} |", flush=True)
finally:
    shutil.rmtree(scratch, ignore_errors=True)
EOF
