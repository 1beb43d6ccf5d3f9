#!/usr/bin/env python3
"""`gifrender view FILE` as a user meets it, in a private X server (Xvfb) with a window manager (openbox).

    view_e2e.py --gifrender build/tools/gifrender/gifrender --corpus tests/corpus/gif-test-suite/gifs CASE

The window's caption says "<file> - frame <n>/<count> - <speed>%", then "- paused", "- tiled" and
"- dithered" as they apply. What the window shows is compared with the frames `gifrender compose` makes of
the same file over the window's colour. Keys go to the window with xdotool; the error box is answered with
Enter and its text read from the standard error stream ("gifrender: <text>").
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import WAIT_SECONDS, Image, run_case  # noqa: E402

TITLE = "gifrender"
FACE = (240, 240, 240)
DASH = " - "
# Four frames of 100 x 100, each after the first a smaller square kept on the one before, 1 s apart.
ANIMATION = "animated_loop.gif"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Viewer:
    """gifrender view running in the session, its standard error kept in a file."""

    def __init__(self, session, gifrender, path, work):
        self.session = session
        self.name = os.path.basename(path)
        self.stderr_path = os.path.join(work, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "w")
        env = dict(session.env)
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), f"suppressions={suppressions}"]))
        self.process = subprocess.Popen([gifrender, "view", path], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file)
        self.window = None

    def stderr(self):
        with open(self.stderr_path) as file:
            return file.read()

    def find_window(self):
        pattern = "^" + re.escape(self.name + DASH + "frame ")

        def found():
            ids = self.session.run(["xdotool", "search", "--onlyvisible", "--name", pattern], check=False).split()
            return int(ids[0]) if ids else None

        self.window = self.session.wait_for(found, WAIT_SECONDS, f"no viewer window for {self.name}")
        return self.window

    def caption(self):
        return self.session.run(["xdotool", "getwindowname", str(self.window)]).strip()

    def state(self):
        """The caption read: (frame, count, speed, set of the markers after the speed)."""
        text = self.caption()
        match = re.fullmatch(re.escape(self.name + DASH) + r"frame (\d+)/(\d+)" + re.escape(DASH) + r"(\d+)%((?:"
                             + re.escape(DASH) + r"\w+)*)", text)
        check(match, f"caption {text!r} is not '<file> - frame <n>/<count> - <speed>%[ - marker...]'")
        markers = set(filter(None, match.group(4).split(DASH)))
        return int(match.group(1)), int(match.group(2)), int(match.group(3)), markers

    def press(self, *keys):
        self.session.run(["xdotool", "windowactivate", "--sync", str(self.window)])
        self.session.run(["xdotool", "key", "--clearmodifiers"] + list(keys))

    def wait_until(self, condition, what, seconds=WAIT_SECONDS):
        return self.session.wait_for(lambda: condition(self.state()), seconds, f"{what}; caption {self.caption()!r}")

    def expect_end(self, code, cause):
        try:
            ended = self.process.wait(WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError(f"the viewer did not end within {WAIT_SECONDS} s of {cause}")
        check(ended == code, f"exit code {ended} after {cause}, not {code}")

    def stop(self):
        if sys.exc_info()[1] is not None:
            if self.session.failure_screenshot:
                subprocess.run(["import", "-window", "root", self.session.failure_screenshot], env=self.session.env,
                               check=False)
            print("the viewer's standard error:\n" + self.stderr(), file=sys.stderr)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr_file.close()


def composed_frames(gifrender, path, folder):
    """The frames of a pass as `gifrender compose` makes them over the window's colour."""
    os.makedirs(folder)
    subprocess.run([gifrender, "compose", path, folder, "--background", "F0F0F0"], check=True,
                   stdout=subprocess.DEVNULL)
    frames = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as file:
            frames.append(Image.parse(file.read()))
    return frames


def rows_of(image, x, y, width, height):
    return [image.data[((y + row) * image.width + x) * 3:((y + row) * image.width + x + width) * 3]
            for row in range(height)]


def shows(screen, x, y, picture):
    return rows_of(screen, x, y, picture.width, picture.height) == rows_of(picture, 0, 0, picture.width,
                                                                         picture.height)


def settled_client(session, window, size):
    """The client area once the window manager has framed the window and it has kept its client size."""

    def settled():
        return any(session.frame_extents(window)) and session.client_geometry(window)[2:] == size

    session.wait_for(settled, WAIT_SECONDS, f"the window never got its frame with a client area of {size[0]}x{size[1]}")
    return session.client_geometry(window)


def frame_on_screen(viewer, client, frames):
    """A screenshot and the frame the caption names for it. On a busy machine the next frame may come while
    the screenshot is taken: the shot then counts for whichever of the two frames it shows, and a shot that
    shows neither is taken again. A caption that held still names the frame the shot must show."""

    def attempt():
        before = viewer.state()[0]
        shot = viewer.session.screenshot()
        after = viewer.state()[0]
        if before == after:
            return before, shot
        for frame in (before, after):
            if shows(shot, client[0], client[1], frames[frame - 1]):
                return frame, shot
        return None

    return viewer.session.wait_for(attempt, WAIT_SECONDS, "no screenshot showed the frame the caption named about it")


def expect_picture(viewer, client, frames, frame, what):
    """The window shows the composed frame (counted from 1) at its client corner."""
    expected = frames[frame - 1]
    viewer.session.wait_for(lambda: shows(viewer.session.screenshot(), client[0], client[1], expected), WAIT_SECONDS,
                            f"{what}: the window does not show frame {frame} as compose makes it")


def case_opens(args, session, work):
    """The window has the GIF's size and caption, shows the first frame, and plays on; q ends it with 0."""
    path = os.path.join(args.corpus, ANIMATION)
    frames = composed_frames(args.gifrender, path, os.path.join(work, "composed"))
    viewer = Viewer(session, args.gifrender, path, work)
    try:
        window = viewer.find_window()
        client = settled_client(session, window, (100, 100))
        check(viewer.state()[1:3] == (4, 100), f"caption {viewer.caption()!r} does not say 4 frames at 100%")
        check(f'"{TITLE}"' in session.property(window, "WM_CLASS"), "the window's class is not gifrender")
        # Whatever frame the caption says while the screenshot is taken, the window shows it as composed.
        seen = set()
        deadline = time.monotonic() + 8
        while len(seen) < 2 and time.monotonic() < deadline:
            frame, shot = frame_on_screen(viewer, client, frames)
            check(shows(shot, client[0], client[1], frames[frame - 1]),
                  f"the caption says frame {frame} and the window shows another picture")
            seen.add(frame)
        check(len(seen) >= 2, f"the animation does not play: only frame {sorted(seen)} seen in 8 s")
        check(TITLE + ":" not in viewer.stderr(), "an error was reported: " + viewer.stderr())
        viewer.press("q")
        viewer.expect_end(0, "q")
    finally:
        viewer.stop()


def case_first_frame(args, session, work):
    """A GIF made here whose first frame stays 5 s: the window shows it at once, as compose makes it."""
    path = os.path.join(work, "slow.gif")
    subprocess.run(["convert", "-size", "64x48", "-delay", "500", "xc:#ff0000", "-delay", "50", "xc:#0000ff",
                    "-loop", "0", path], check=True)
    frames = composed_frames(args.gifrender, path, os.path.join(work, "composed"))
    check(frames[0].pixel(0, 0) == (255, 0, 0), "compose does not make the first frame red")
    viewer = Viewer(session, args.gifrender, path, work)
    try:
        window = viewer.find_window()
        check(viewer.state() == (1, 2, 100, set()), f"caption {viewer.caption()!r} at the start")
        client = settled_client(session, window, (64, 48))
        expect_picture(viewer, client, frames, 1, "at the start")
        viewer.press("Escape")
        viewer.expect_end(0, "Escape")
    finally:
        viewer.stop()


def case_keys(args, session, work):
    """Space pauses and plays on, the arrows step composed frames, + and - the speed, t tiles, d dithers, 0 resets."""
    path = os.path.join(args.corpus, ANIMATION)
    frames = composed_frames(args.gifrender, path, os.path.join(work, "composed"))
    viewer = Viewer(session, args.gifrender, path, work)
    try:
        window = viewer.find_window()
        client = settled_client(session, window, (100, 100))

        viewer.press("space")
        viewer.wait_until(lambda state: "paused" in state[3], "space did not pause")
        frame = viewer.state()[0]
        time.sleep(2.5)
        check(viewer.state()[0] == frame, f"paused at frame {frame}, the caption went on to {viewer.state()[0]}")
        expect_picture(viewer, client, frames, frame, "paused")

        # Right wraps from the last frame to the first; each step shows the frame composed over those before it.
        for key, step in (("Right", 1), ("Right", 1), ("Left", -1), ("Left", -1), ("Left", -1)):
            expected = (frame - 1 + step) % 4 + 1
            viewer.press(key)
            viewer.wait_until(lambda state: state[0] == expected and "paused" in state[3],
                              f"{key} from frame {frame} did not show frame {expected}, paused")
            expect_picture(viewer, client, frames, expected, f"after {key}")
            frame = expected

        for key, speed in (("plus", 200), ("plus", 400), ("minus", 200), ("minus", 100), ("minus", 50),
                           ("minus", 25), ("minus", 25)):
            viewer.press(key)
            viewer.wait_until(lambda state: state[2] == speed, f"{key} did not make the speed {speed}%")
        check(viewer.state()[0] == frame, "a change of speed moved the paused animation")

        viewer.press("plus", "plus", "plus", "space")
        viewer.wait_until(lambda state: state[2] == 200 and "paused" not in state[3], "space did not play on")
        viewer.wait_until(lambda state: state[0] != frame, "the animation does not play on after space", 4)

        viewer.press("t")
        viewer.wait_until(lambda state: "tiled" in state[3], "t did not tile")
        tiled = settled_client(session, window, (200, 200))
        viewer.press("space")
        viewer.wait_until(lambda state: "paused" in state[3], "space did not pause the tiled picture")
        frame, shot = frame_on_screen(viewer, tiled, frames)
        for dx, dy in ((0, 0), (100, 0), (0, 100), (100, 100)):
            check(shows(shot, tiled[0] + dx, tiled[1] + dy, frames[frame - 1]),
                  f"the tile at ({dx}, {dy}) does not show frame {frame}")

        viewer.press("d")
        viewer.wait_until(lambda state: "dithered" in state[3], "d did not dither")
        dithered = session.screenshot()
        check(not shows(dithered, tiled[0], tiled[1], frames[frame - 1]),
              "the dithered picture is the same as the plain one")
        viewer.press("d")
        viewer.wait_until(lambda state: "dithered" not in state[3], "d did not stop dithering")
        expect_picture(viewer, tiled, frames, frame, "dithering off again")

        viewer.press("d", "minus", "0")
        viewer.wait_until(lambda state: state[2] == 100 and not state[3], "0 did not go back to the settings as loaded")
        client = settled_client(session, window, (100, 100))
        viewer.wait_until(lambda state: state[0] != frame, "the animation does not play after 0", 4)
        check(TITLE + ":" not in viewer.stderr(), "an error was reported: " + viewer.stderr())
        viewer.press("q")
        viewer.expect_end(0, "q")
    finally:
        viewer.stop()


def error_box_case(session, args, work, path, message):
    """The box with the engine's message, no viewer window, and exit code 1 once Enter has closed the box."""
    viewer = Viewer(session, args.gifrender, path, work)
    try:
        box = session.window(TITLE)
        expected = f"{TITLE}: {message}\n"
        session.wait_for(lambda: expected in viewer.stderr(), WAIT_SECONDS,
                         f"stderr {viewer.stderr()!r} lacks {expected!r}")
        check(viewer.stderr().count(f"{TITLE}:") == 1, "more than one error reported")
        check(viewer.process.poll() is None, "the viewer ended before its box was answered")
        session.run(["xdotool", "windowactivate", "--sync", str(box)])
        session.run(["xdotool", "key", "--clearmodifiers", "Return"])
        viewer.expect_end(1, "closing the error box")
        pattern = "^" + re.escape(os.path.basename(path) + DASH)
        check(not session.run(["xdotool", "search", "--name", pattern], check=False).split(),
              "a viewer window was made for a file that did not load")
    finally:
        viewer.stop()


def case_missing(args, session, work):
    path = os.path.join(work, "absent.gif")
    error_box_case(session, args, work, path, f'Cannot open file "{path}". No such file or directory.')


def case_not_a_gif(args, session, work):
    path = os.path.join(work, "picture.gif")
    subprocess.run(["convert", "-size", "8x8", "xc:#00ff00", "png:" + path], check=True)
    error_box_case(session, args, work, path, "Invalid GIF signature.")


CASES = {
    "opens": case_opens,
    "first_frame": case_first_frame,
    "keys": case_keys,
    "missing": case_missing,
    "not_a_gif": case_not_a_gif,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--gifrender", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--screenshots", default=tempfile.gettempdir(), help="where a failing case leaves its screen")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.gifrender = os.path.abspath(args.gifrender)
    args.corpus = os.path.abspath(args.corpus)
    return run_case(args.case, "tarvo-view-e2e", args.screenshots, lambda session, work: CASES[args.case](args, session, work))


if __name__ == "__main__":
    sys.exit(main())
