"""Watches an X display for a window that shows a given picture, straight through Xlib (ctypes), so that a
start-up is timed to a few milliseconds rather than to one screenshot's time. Used by app_bench.sh and
start_bench.sh; the same watcher times the program and the minimal SDL2 window alike."""

import ctypes
import ctypes.util
import time

_ZPIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(-1 & 0xFFFFFFFFFFFFFFFF)


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                    ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong)]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

# A window can go between two requests about it; Xlib's default answer to that error ends the process.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
_x11.XSetErrorHandler(_ERROR_HANDLER)


class WindowWatch:
    """One connection to the display; finds top-level windows by name through the window manager's list."""

    def __init__(self, display_name):
        self.display = _x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display_name}")
        self.root = _x11.XDefaultRootWindow(self.display)
        self.client_list = _x11.XInternAtom(self.display, b"_NET_CLIENT_LIST", 0)
        self.screen_size = (_x11.XDisplayWidth(self.display, 0), _x11.XDisplayHeight(self.display, 0))

    def close(self):
        _x11.XCloseDisplay(self.display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _managed_windows(self):
        kind, size_format, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if _x11.XGetWindowProperty(self.display, self.root, self.client_list, 0, 1024, 0, 0, ctypes.byref(kind),
                                   ctypes.byref(size_format), ctypes.byref(count), ctypes.byref(after),
                                   ctypes.byref(data)) != 0 or not data.value:
            return []
        windows = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
        _x11.XFree(data)
        return windows

    def find(self, name):
        """A managed window named exactly name, or None."""
        for window in self._managed_windows():
            text = ctypes.c_char_p()
            if _x11.XFetchName(self.display, window, ctypes.byref(text)) and text.value is not None:
                found = text.value.decode(errors="replace") == name
                _x11.XFree(text)
                if found:
                    return window
        return None

    def _screen_row(self, x, y, width):
        """One row of the screen as RGB bytes, or None where it is off the screen."""
        if x < 0 or y < 0 or x + width > self.screen_size[0] or y >= self.screen_size[1]:
            return None
        image = _x11.XGetImage(self.display, self.root, x, y, width, 1, _ALL_PLANES, _ZPIXMAP)
        if not image:
            return None
        try:
            if image.contents.bits_per_pixel != 32:
                raise RuntimeError("only screens of 32 bits per pixel (Xvfb -screen 0 WxHx24)")
            # Blue, green, red, unused in each little-endian word.
            bgrx = ctypes.string_at(image.contents.data, width * 4)
        finally:
            _x11.XFree(image.contents.data)
            _x11.XFree(image)
        rgb = bytearray(width * 3)
        rgb[0::3] = bgrx[2::4]
        rgb[1::3] = bgrx[1::4]
        rgb[2::3] = bgrx[0::4]
        return bytes(rgb)

    def shows(self, window, offset, rows):
        """Whether the window's client area shows the rows, a list of (row in the picture, RGB bytes), with
        the picture's corner at offset (x, y) in the client area."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not _x11.XTranslateCoordinates(self.display, window, self.root, offset[0], offset[1], ctypes.byref(x),
                                          ctypes.byref(y), ctypes.byref(child)):
            return False
        return all(self._screen_row(x.value, y.value + line, len(expected) // 3) == expected for line, expected in rows)

    def wait_until_shown(self, name, offset, rows, seconds, interval=0.002):
        """Polls until a window named name shows the rows at offset; returns time.monotonic() of the poll that
        saw them, or raises TimeoutError."""
        deadline = time.monotonic() + seconds
        while True:
            now = time.monotonic()
            window = self.find(name)
            # The first row alone, until it matches, keeps each poll small.
            if window is not None and self.shows(window, offset, rows[:1]) and self.shows(window, offset, rows):
                return now
            if now > deadline:
                raise TimeoutError(f"no window named {name!r} showed the picture within {seconds} s")
            time.sleep(interval)


def sampled_rows(image, step=16):
    """Every step-th row of an RGB xsession.Image, as (row, bytes)."""
    row = image.width * 3
    return [(line, bytes(image.data[line * row:(line + 1) * row])) for line in range(0, image.height, step)]


def uniform_rows(width, height, colour, step=16):
    """The sampled rows of a picture of one colour."""
    return [(line, bytes(colour) * width) for line in range(0, height, step)]
