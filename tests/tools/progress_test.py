#!/usr/bin/env python3
"""gifrender's progress line: shown on a terminal while a long optimisation runs, wiped at the end, and absent
when stderr is not a terminal.

    progress_test.py GIFRENDER BIG_GIF OUT_GIF
"""
import os
import pty
import subprocess
import sys


def run_on_terminal(command):
    """Runs the command with stderr (and stdout) on a pseudo-terminal; returns its exit code and what it wrote."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    written = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the child closed the terminal
            break
        if not chunk:
            break
        written += chunk
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), written.decode("utf-8", "replace")


def main():
    gifrender, big, out = sys.argv[1:4]
    failures = []

    code, written = run_on_terminal([gifrender, "optimize", big, out])
    if code != 0:
        failures.append(f"optimize on a terminal exited with {code}: {written!r}")
    if "gifrender: Optimizing... " not in written or "%" not in written:
        failures.append(f"no progress line on the terminal: {written[:300]!r}")
    if not written.endswith("\r\x1b[K"):
        failures.append(f"the progress line was not wiped at the end: {written[-80:]!r}")

    piped = subprocess.run([gifrender, "optimize", big, out], capture_output=True, text=True)
    if piped.returncode != 0 or piped.stderr or piped.stdout:
        failures.append(f"into pipes: exit {piped.returncode}, stderr {piped.stderr!r}, stdout {piped.stdout!r}")

    for failure in failures:
        print(failure)
    print("progress line: " + ("FAILED" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
