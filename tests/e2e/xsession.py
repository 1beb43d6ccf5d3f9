"""A private X session for end-to-end tests: Xvfb on a free display with openbox, screenshots, and the
X tools that find, measure and drive windows. Used by app_e2e.py and bench/app_bench.sh."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# How long a case waits for what a program shows. A wait ends as soon as it shows, so it can be long: the
# cases run beside builds and each other on a loaded machine.
WAIT_SECONDS = 20

TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "wmctrl", "import"]


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


class Image:
    """An RGB picture, row by row, from a PPM (P6) or PAM (P7, RGB or RGB_ALPHA) file."""

    def __init__(self, width, height, channels, data):
        self.width = width
        self.height = height
        self.channels = channels
        self.data = data

    @staticmethod
    def parse(blob):
        if blob.startswith(b"P6"):
            # P6 <w> <h> <max> then one whitespace byte and the pixels.
            fields = []
            position = 2
            while len(fields) < 3:
                match = re.compile(rb"\s*(#[^\n]*\n\s*)*(\d+)").match(blob, position)
                fields.append(int(match.group(2)))
                position = match.end()
            width, height, maximum = fields
            if maximum != 255:
                raise ValueError("only 8-bit samples (ask ImageMagick for -depth 8)")
            return Image(width, height, 3, blob[position + 1:position + 1 + width * height * 3])
        if blob.startswith(b"P7"):
            end = blob.index(b"ENDHDR\n") + len(b"ENDHDR\n")
            header = dict(line.split(b" ", 1) for line in blob[3:end].split(b"\n") if b" " in line)
            width, height, depth = int(header[b"WIDTH"]), int(header[b"HEIGHT"]), int(header[b"DEPTH"])
            if int(header[b"MAXVAL"]) != 255:
                raise ValueError("only 8-bit samples (ask ImageMagick for -depth 8)")
            return Image(width, height, depth, blob[end:end + width * height * depth])
        raise ValueError("not a PPM or PAM picture")

    def pixel(self, x, y):
        start = (y * self.width + x) * self.channels
        return tuple(self.data[start:start + 3])

    def alpha(self, x, y):
        return self.data[(y * self.width + x) * self.channels + 3] if self.channels == 4 else 255


def read_bmp24(path):
    """A bottom-up, 24-bit, uncompressed BMP as an Image."""
    with open(path, "rb") as file:
        blob = file.read()
    offset = int.from_bytes(blob[10:14], "little")
    width = int.from_bytes(blob[18:22], "little")
    height = int.from_bytes(blob[22:26], "little", signed=True)
    assert int.from_bytes(blob[28:30], "little") == 24 and height > 0, "only bottom-up 24-bit BMPs"
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):
        row = blob[offset + (height - 1 - y) * stride:offset + (height - 1 - y) * stride + width * 3]
        # Stored blue, green, red.
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::3]
        rgb[1::3] = row[1::3]
        rgb[2::3] = row[0::3]
        rows.append(bytes(rgb))
    return Image(width, height, 3, b"".join(rows))


class XSession:
    """Xvfb (-noreset, on a display number it picks itself) with openbox as the window manager."""

    def __init__(self, width=1920, height=1080):
        self.failure_screenshot = None
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-noreset",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("SDL_VIDEODRIVER", None)
        self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # The window manager is up once it has announced itself on the root window.
        self.wait_for(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                      WAIT_SECONDS, "openbox did not start")

    def close(self):
        for process in (self.openbox, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, command, check=True):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, check=False)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command} failed: {result.stderr}")
        return result.stdout

    @staticmethod
    def wait_for(condition, seconds, what):
        deadline = time.monotonic() + seconds
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(what)
            time.sleep(0.1)

    def windows(self, name, visible=True):
        """Ids of the windows whose name is exactly name."""
        command = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", f"^{re.escape(name)}$"]
        return [int(line) for line in self.run(command, check=False).split()]

    def window(self, name, seconds=WAIT_SECONDS):
        return self.wait_for(lambda: (self.windows(name) or [None])[0], seconds, f"no window named {name!r}")

    def client_geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        text = self.run(["xwininfo", "-id", str(window)])
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", text).group(1))
        return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager draws, or zeros without one."""
        text = self.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], check=False)
        match = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", text)
        return tuple(int(v) for v in match.groups()) if match else (0, 0, 0, 0)

    def outer_geometry(self, window):
        x, y, width, height = self.client_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return x - left, y - top, width + left + right, height + top + bottom

    def property(self, window, name):
        return self.run(["xprop", "-id", str(window), name], check=False).strip()

    def screenshot(self):
        blob = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                              check=True).stdout
        return Image.parse(blob)


def run_case(name, prefix, screenshots, case):
    """Runs case(session, work) in a private X session with a scratch folder; a failed assertion leaves a
    screenshot named after the case. Returns the exit code for main."""
    missing = missing_tools() + ([] if shutil.which("convert") else ["convert"])
    if missing:
        print("missing tools: " + " ".join(missing) + " (scripts/deps.sh lists their packages)", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix=prefix + "-") as work, XSession() as session:
        session.failure_screenshot = os.path.join(os.path.abspath(screenshots), f"{prefix}-{name}.png")
        try:
            case(session, work)
        except AssertionError as failure:
            print(f"FAILED {name}: {failure}\nscreenshot: {session.failure_screenshot}", file=sys.stderr)
            return 1
    print(f"passed: {name}")
    return 0
