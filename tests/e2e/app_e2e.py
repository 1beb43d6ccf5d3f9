#!/usr/bin/env python3
"""The program as a user meets it, in a private X server (Xvfb) with a window manager (openbox).

    app_e2e.py --program build/app/tarvo-u --resources resources CASE

Each case starts the program from another working folder, looks at the screen, answers the error box and
closes the window through the window manager, then checks that the process ended with exit code 0. The
error box also writes its text to the standard error stream ("TarvoU: <text>"), which is where the exact
text is read; the box itself is found by its window name.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import WAIT_SECONDS, Image, read_bmp24, run_case  # noqa: E402

CAPTION = "Tarvo U"
TITLE = "TarvoU"
OUTER_SIZE = (1280, 790)
BANNER_ROWS = 70
FACE = (240, 240, 240)
# How long a case watches for the animation to move on to another frame.
PLAY_SECONDS = 20


class Program:
    """The program running in the session, its standard error kept in a file."""

    def __init__(self, session, executable, cwd):
        self.session = session
        self.stderr_path = os.path.join(cwd, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "w")
        env = dict(session.env)
        # In a build with AddressSanitizer: leave out what system libraries keep until exit.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), f"suppressions={suppressions}"]))
        self.process = subprocess.Popen([executable], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr_file)

    def stderr(self):
        with open(self.stderr_path) as file:
            return file.read()

    def close_through_window_manager(self, window):
        # As the close button does: the window manager asks the window to close (WM_DELETE_WINDOW).
        self.session.run(["wmctrl", "-i", "-c", hex(window)])
        self.expect_clean_end("closing its window")

    def terminate(self):
        """SIGTERM, as a session manager or `kill` sends it: the program must end at once with code 0."""
        self.process.send_signal(signal.SIGTERM)
        self.expect_clean_end("SIGTERM")

    def expect_clean_end(self, cause):
        try:
            code = self.process.wait(WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError(f"the program did not end within {WAIT_SECONDS} s of {cause}")
        check(code == 0, f"exit code {code} after {cause}, not 0")

    def stop(self):
        # A failing check leaves the screen as it was when it failed.
        if sys.exc_info()[1] is not None:
            if self.session.failure_screenshot:
                subprocess.run(["import", "-window", "root", self.session.failure_screenshot], env=self.session.env,
                               check=False)
            print("the program's standard error:\n" + self.stderr(), file=sys.stderr)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr_file.close()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def rows_of(image, x, y, width, height):
    return [image.data[((y + row) * image.width + x) * 3:((y + row) * image.width + x + width) * 3]
            for row in range(height)]


def opaque_runs(picture):
    """Per row, the (start, end) runs of opaque pixels and their RGB bytes; worked out once per picture, since
    matching screenshots pixel by pixel in Python is slow enough on a busy machine to miss frames."""
    runs = getattr(picture, "opaque_runs", None)
    if runs is None:
        runs = []
        for row in range(picture.height):
            spans, column = [], 0
            while column < picture.width:
                if picture.alpha(column, row) != 255:
                    column += 1
                    continue
                start = column
                while column < picture.width and picture.alpha(column, row) == 255:
                    column += 1
                pixels = b"".join(bytes(picture.pixel(c, row)) for c in range(start, column))
                spans.append((start, column, pixels))
            runs.append(spans)
        picture.opaque_runs = runs
    return runs


def same_picture(screen, x, y, expected, width=None, height=None):
    """Whether the screen shows the expected picture (its opaque pixels) with its corner at (x, y)."""
    width = min(width or expected.width, expected.width, screen.width - x)
    height = min(height or expected.height, expected.height, screen.height - y)
    if expected.channels == 3:
        return rows_of(screen, x, y, width, height) == rows_of(expected, 0, 0, width, height)
    runs = opaque_runs(expected)
    for row in range(height):
        line = (y + row) * screen.width
        for start, end, pixels in runs[row]:
            end = min(end, width)
            if start < end and screen.data[(line + x + start) * 3:(line + x + end) * 3] != pixels[:(end - start) * 3]:
                return False
    return True


def uniform(screen, x, y, width, height, colour):
    line = bytes(colour) * width
    return all(row == line for row in rows_of(screen, x, y, width, height))


def coalesced_frames(gif, folder):
    """The frames of a GIF as a viewer composes them, from ImageMagick, as RGBA pictures."""
    subprocess.run(["convert", gif, "-coalesce", "-depth", "8", "+adjoin", os.path.join(folder, "frame-%03d.pam")],
                   check=True)
    frames = []
    for name in sorted(os.listdir(folder)):
        if name.startswith("frame-") and name.endswith(".pam"):
            with open(os.path.join(folder, name), "rb") as file:
                frames.append(Image.parse(file.read()))
    return frames


def matching_frame(screen, origin, frames):
    for index, frame in enumerate(frames):
        if same_picture(screen, origin[0], origin[1], frame):
            return index
    return None


def loaded_libraries(process):
    """The file names of the shared libraries mapped into the running program."""
    with open(f"/proc/{process.pid}/maps") as maps:
        return {os.path.basename(line.split()[-1]) for line in maps if ".so" in line}


def check_no_fonts_loaded(program):
    # The font renderer and its libraries are loaded for an error box's text only, never on the way to the
    # first frame.
    fonts = {name for name in loaded_libraries(program.process) if name.startswith(("libSDL2_ttf", "libfreetype"))}
    check(not fonts, f"font libraries loaded without an error box: {sorted(fonts)}")


def dark_pixels(screen, x, y, width, height):
    return sum(1 for row in rows_of(screen, x, y, width, height) for i in range(0, len(row), 3)
               if max(row[i:i + 3]) < 96)


def check_box_shows_text(session, box):
    """The error box's text right of its 32-pixel icon and the OK on its button, as dark pixels on the face."""
    x, y, width, height = session.client_geometry(box)
    margin, icon, button_height = 12, 32, 23

    def shown(shot):
        text = dark_pixels(shot, x + 2 * margin + icon, y + margin, width - 3 * margin - icon,
                           height - 3 * margin - button_height)
        ok = dark_pixels(shot, x + width - margin - 75, y + height - margin - button_height, 75, button_height)
        return text > 30 and ok > 10

    wait_for_screen(session, shown, WAIT_SECONDS, "the error box shows no text or no OK")


def main_window_checks(session, window):
    """Caption, class, place and the fixed outer size, also after an attempt to resize."""
    check(session.run(["xdotool", "getwindowname", str(window)]).strip() == CAPTION, "caption is not Tarvo U")
    check(f'"{TITLE}"' in session.property(window, "WM_CLASS"), "the window's class is not the title TarvoU")
    check("Icon (32 x 32)" in session.property(window, "_NET_WM_ICON"), "the window has no 32 x 32 icon")
    x, y, width, height = session.outer_geometry(window)
    check((width, height) == OUTER_SIZE, f"outer size {width}x{height}, not 1280x790")
    check((x, y) == (320, 145), f"outer corner at ({x}, {y}), not (320, 145) on a 1920x1080 desktop")
    session.run(["xdotool", "windowsize", str(window), "1500", "900"])
    time.sleep(0.7)
    width, height = session.outer_geometry(window)[2:]
    check((width, height) == OUTER_SIZE, f"resized to {width}x{height}")


def client_origin(session, window):
    """The client area once the window manager has framed the window and the program has fitted its outer
    size to 1280x790 (until then the client area is that size itself)."""

    def settled():
        extents = session.frame_extents(window)
        return any(extents) and session.outer_geometry(window)[2:] == OUTER_SIZE

    session.wait_for(settled, WAIT_SECONDS, "the window never got its frame and its outer size 1280x790")
    return session.client_geometry(window)


def banner_shown(screen, client, banner):
    x, y, width, _ = client
    return same_picture(screen, x, y, banner, width=min(width, banner.width), height=BANNER_ROWS)


def wait_for_screen(session, condition, seconds, what):
    """Screenshots until one satisfies the condition; returns it."""
    last = []

    def attempt():
        shot = session.screenshot()
        last[:] = [shot]
        return shot if condition(shot) else None

    return session.wait_for(attempt, seconds, what)


def case_demo(args, session, work):
    """The demo beside the program: banner on top, the animation at client (0, 70), playing."""
    frames = coalesced_frames(os.path.join(args.resources, "demo.gif"), work)
    banner = read_bmp24(os.path.join(args.resources, "banner.bmp"))
    program = Program(session, args.program, work)
    try:
        window = session.window(CAPTION)
        client = client_origin(session, window)
        origin = (client[0], client[1] + BANNER_ROWS)
        first = wait_for_screen(session, lambda shot: banner_shown(shot, client, banner)
                                and matching_frame(shot, origin, frames) is not None, WAIT_SECONDS,
                                "no screenshot shows the banner and a frame of the demo at client (0, 70)")
        width = frames[0].width
        check(uniform(first, origin[0] + width, origin[1], client[2] - width, client[3] - BANNER_ROWS, FACE),
              "the area beside the animation is not clBtnFace")
        check_no_fonts_loaded(program)
        seen = {matching_frame(first, origin, frames)}
        # A busy machine may take a screenshot while a frame is being painted: one such shot is taken again,
        # two in a row show something that is no frame of the demo.
        missed = 0
        deadline = time.monotonic() + PLAY_SECONDS
        while len(seen) < 2 and time.monotonic() < deadline:
            index = matching_frame(session.screenshot(), origin, frames)
            missed = missed + 1 if index is None else 0
            check(missed < 2, "two screenshots in a row show no frame of the demo")
            if index is not None:
                seen.add(index)
        check(len(seen) >= 2, f"the animation does not play: only frame {sorted(seen)} seen in {PLAY_SECONDS} s")
        main_window_checks(session, window)
        check(TITLE + ":" not in program.stderr(), "an error was reported: " + program.stderr())
        program.close_through_window_manager(window)
    finally:
        program.stop()


def program_with_animation(args, work, animation):
    """A copy of the program in a folder of its own with the animation bytes (or none) as its test.gif."""
    folder = os.path.join(work, "program")
    os.makedirs(folder)
    shutil.copy(args.program, folder)
    if animation is not None:
        os.makedirs(os.path.join(folder, "Sys", "Wii"))
        with open(os.path.join(folder, "Sys", "Wii", "test.gif"), "wb") as file:
            file.write(animation)
    return os.path.join(folder, os.path.basename(args.program))


def make_two_frame_gif(path):
    # Frame 0 red, frame 1 blue, 200 x 100, each shown 1.5 s (at the engine's pace, 1.8 s), looping.
    subprocess.run(["convert", "-delay", "150", "-size", "200x100", "xc:#ff0000", "xc:#0000ff", "-loop", "0",
                    path], check=True)


def case_first_frame(args, session, work):
    """A small animation: its first frame at client (0, 70), the rest of the area clBtnFace, later the next."""
    path = os.path.join(work, "two-frames.gif")
    make_two_frame_gif(path)
    with open(path, "rb") as file:
        animation = file.read()
    program = Program(session, program_with_animation(args, work, animation), work)
    try:
        window = session.window(CAPTION)
        client = client_origin(session, window)
        x, y = client[0], client[1] + BANNER_ROWS
        banner = read_bmp24(os.path.join(args.resources, "banner.bmp"))
        shown = wait_for_screen(session, lambda shot: banner_shown(shot, client, banner) and shot.pixel(x, y) != FACE,
                                10, "nothing drawn at client (0, 70)")
        check(uniform(shown, x, y, 200, 100, (255, 0, 0)), "the first screenshot does not show the first frame")
        check(uniform(shown, x + 200, y, client[2] - 200, client[3] - BANNER_ROWS, FACE), "beside it is not clBtnFace")
        check(uniform(shown, x, y + 100, 200, client[3] - BANNER_ROWS - 100, FACE), "below it is not clBtnFace")
        wait_for_screen(session, lambda shot: uniform(shot, x, y, 200, 100, (0, 0, 255)), WAIT_SECONDS,
                        "the second frame never shows")
        program.close_through_window_manager(window)
    finally:
        program.stop()


def error_box_case(args, session, work, animation, message):
    """The program in a folder with the given animation file (or none): the box, then the empty window."""
    executable = program_with_animation(args, work, animation)
    folder = os.path.dirname(executable)
    banner = read_bmp24(os.path.join(args.resources, "banner.bmp"))
    program = Program(session, executable, work)
    try:
        box = session.window(TITLE)
        expected = f"{TITLE}: {message.format(folder=folder)}\n"
        session.wait_for(lambda: expected in program.stderr(), WAIT_SECONDS,
                         f"stderr {program.stderr()!r} lacks {expected!r}")
        check(program.stderr().count(f"{TITLE}:") == 1, "more than one error reported")
        check(not session.windows(CAPTION), "the main window shows before the box is answered")
        check_box_shows_text(session, box)
        session.run(["xdotool", "windowactivate", "--sync", str(box)])
        session.run(["xdotool", "key", "--clearmodifiers", "Return"])
        session.wait_for(lambda: not session.windows(TITLE), WAIT_SECONDS, "Enter did not close the error box")
        window = session.window(CAPTION)
        client = client_origin(session, window)
        x, y, width, height = client
        wait_for_screen(session, lambda shot: banner_shown(shot, client, banner)
                        and uniform(shot, x, y + BANNER_ROWS, width, height - BANNER_ROWS, FACE), WAIT_SECONDS,
                        "the window does not show the banner above an empty clBtnFace area")
        main_window_checks(session, window)
        program.close_through_window_manager(window)
    finally:
        program.stop()


def case_missing(args, session, work):
    error_box_case(args, session, work, None,
                   'Cannot open file "{folder}/Sys/Wii/test.gif". No such file or directory.')


def case_not_a_gif(args, session, work):
    with open(os.path.join(args.resources, "banner.bmp"), "rb") as file:
        error_box_case(args, session, work, file.read(), "Invalid GIF signature.")


def oversized_gif():
    """85 bytes: a looping animation of two 1x1 frames on a 65535 x 65535 screen."""
    header = b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    loop = b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    # Graphic control with a delay of 10, descriptor, then one pixel of index 0: clear, 0, end in 2 bytes.
    frame = (b"\x21\xf9\x04\x00\x0a\x00\x00\x00" + b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0)
             + b"\x02\x02\x44\x01\x00")
    return header + loop + frame + frame + b"\x3b"


def case_oversized(args, session, work):
    error_box_case(args, session, work, oversized_gif(), "Image dimensions exceed the pixel budget.")


def case_terminated(args, session, work):
    """SIGTERM ends the program with code 0 while its error box shows, and while an animation plays."""
    program = Program(session, program_with_animation(args, work, oversized_gif()), work)
    try:
        session.window(TITLE)
        program.terminate()
    finally:
        program.stop()
    program = Program(session, args.program, work)
    try:
        session.window(CAPTION)
        time.sleep(1)
        program.terminate()
    finally:
        program.stop()


def gif_frame_data_spans(blob):
    """(start, end) of each frame's image data in a GIF: a walk over its blocks."""
    position = 13
    if blob[10] & 0x80:
        position += 3 << ((blob[10] & 7) + 1)
    spans = []

    def skip_sub_blocks(at):
        while blob[at] != 0:
            at += blob[at] + 1
        return at + 1

    while position < len(blob) and blob[position] != 0x3B:
        if blob[position] == 0x21:
            position = skip_sub_blocks(position + 2)
        elif blob[position] == 0x2C:
            flags = blob[position + 9]
            position += 10
            if flags & 0x80:
                position += 3 << ((flags & 7) + 1)
            start = position
            position = skip_sub_blocks(position + 1)
            spans.append((start, position))
        else:
            raise ValueError(f"unexpected block 0x{blob[position]:02x} at {position}")
    return spans


def case_truncated(args, session, work):
    """A demo cut in the middle of its last frame's data: loaded without a word, and played."""
    with open(os.path.join(args.resources, "demo.gif"), "rb") as file:
        demo = file.read()
    start, end = gif_frame_data_spans(demo)[-1]
    cut = demo[:(start + end) // 2]
    # Frame 0 is whole in the cut file; what follows it only changes parts of the picture.
    frames = coalesced_frames(os.path.join(args.resources, "demo.gif"), work)
    program = Program(session, program_with_animation(args, work, cut), work)
    try:
        window = session.window(CAPTION)
        client = client_origin(session, window)
        origin = (client[0], client[1] + BANNER_ROWS)
        seen = set()
        deadline = time.monotonic() + PLAY_SECONDS
        while len(seen) < 2 and time.monotonic() < deadline:
            index = matching_frame(session.screenshot(), origin, frames[:-1])
            if index is not None:
                seen.add(index)
        check(seen, "no frame of the cut demo shows at client (0, 70)")
        check(len(seen) >= 2, f"the cut demo does not play: only frame {sorted(seen)} seen in {PLAY_SECONDS} s")
        check(not session.windows(TITLE), "an error box showed for a readable file")
        check(TITLE + ":" not in program.stderr(), "an error was reported: " + program.stderr())
        program.close_through_window_manager(window)
    finally:
        program.stop()


CASES = {
    "demo": case_demo,
    "first_frame": case_first_frame,
    "missing": case_missing,
    "not_a_gif": case_not_a_gif,
    "truncated": case_truncated,
    "oversized": case_oversized,
    "terminated": case_terminated,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--screenshots", default=tempfile.gettempdir(), help="where a failing case leaves its screen")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.resources = os.path.abspath(args.resources)
    return run_case(args.case, "tarvo-e2e", args.screenshots, lambda session, work: CASES[args.case](args, session, work))


if __name__ == "__main__":
    sys.exit(main())
