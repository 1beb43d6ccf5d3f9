#!/usr/bin/env python3
"""Draws the program's compiled-in resources and its demo animation, byte for byte the same on every run.

    python3 resources/draw_resources.py                  rewrite banner.bmp, tarvo.ico and demo.gif here
    python3 resources/draw_resources.py --check          draw them into a temporary folder and compare them
                                                         byte for byte with the files here; exit 1 on a difference
    python3 resources/draw_resources.py --preview DIR    also write PNG pictures of them to DIR: the banner,
                                                         the icon enlarged, and every frame of the animation as
                                                         a viewer shows it
    python3 resources/draw_resources.py --compare-indices DIR
                                                         compare the animation's frames with the PGM files that
                                                         `gifrender indices demo.gif DIR` wrote; exit 1 on a
                                                         difference

Standard library only: the BMP, ICO, GIF and PNG bytes are put together here with struct, and the GIF
pixels go through the LZW encoder below. Every number that reaches a pixel comes from plain arithmetic
(+, -, *, /, sqrt, which IEEE rounds the same everywhere; powers are multiplied out): sines come from a series of our own rather than
the C library, whose last bits may differ between systems, and the stars come from our own generator.
"""

import math
import os
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BANNER_NAME = "banner.bmp"
ICON_NAME = "tarvo.ico"
ANIMATION_NAME = "demo.gif"

BANNER_WIDTH, BANNER_HEIGHT = 1280, 70
BANNER_FILE_SIZE = 14 + 40 + BANNER_WIDTH * 3 * BANNER_HEIGHT  # 268854: rows of 3840 bytes need no padding
ICON_SIZE = 32
ICON_FILE_SIZE = 6 + 16 + 40 + ICON_SIZE * ICON_SIZE * 3 + ICON_SIZE * 4  # 3262
SCREEN_WIDTH, SCREEN_HEIGHT = 640, 360


# ----------------------------------------------------------------------------------------------------------
# Arithmetic that gives the same bits everywhere

def sine(x):
    """sin(x) from its series after reducing x to [-pi, pi]; exact to well below a pixel's need."""
    x -= 2.0 * math.pi * round(x / (2.0 * math.pi))
    term, total, k = x, x, 1
    while abs(term) > 1e-17:
        term *= -x * x / ((2 * k) * (2 * k + 1))
        total += term
        k += 1
    return total


def cosine(x):
    return sine(x + math.pi / 2.0)


def power(x, n):
    """x to a whole power n >= 1 by multiplication, not the C library's pow."""
    result = 1.0
    while n:
        if n & 1:
            result *= x
        x *= x
        n >>= 1
    return result


def square(x):
    return x * x


def clamp(value, low, high):
    return low if value < low else high if value > high else value


def mix(a, b, t):
    """The colour t of the way from a to b."""
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def ramp(stops, t):
    """A colour along a list of (position, colour) stops, positions rising from 0 to 1."""
    t = clamp(t, 0.0, 1.0)
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0.0)
    return stops[-1][1]


class Random:
    """A small linear congruential generator: the same sequence on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state >> 8

    def uniform(self, low, high):
        return low + (high - low) * (self.next() / float(1 << 24))


# ----------------------------------------------------------------------------------------------------------
# A picture with an alpha channel, and shapes drawn on it with 4 x 4 samples per pixel

class Layer:
    """Straight (not premultiplied) red, green, blue and alpha, as floats, top row first."""

    def __init__(self, width, height, colour=None):
        self.width, self.height = width, height
        count = width * height
        fill = colour if colour is not None else (0.0, 0.0, 0.0)
        self.r = [float(fill[0])] * count
        self.g = [float(fill[1])] * count
        self.b = [float(fill[2])] * count
        self.a = [1.0 if colour is not None else 0.0] * count
        self.touched = None          # pixels x0 <= x < x1, y0 <= y < y1 that shapes were filled into

    def copy(self):
        """The same picture, with nothing touched yet."""
        other = Layer.__new__(Layer)
        other.width, other.height = self.width, self.height
        other.r, other.g, other.b, other.a = self.r[:], self.g[:], self.b[:], self.a[:]
        other.touched = None
        return other

    def touch(self, x0, y0, x1, y1):
        if self.touched is not None:
            x0, y0 = min(x0, self.touched[0]), min(y0, self.touched[1])
            x1, y1 = max(x1, self.touched[2]), max(y1, self.touched[3])
        self.touched = (x0, y0, x1, y1)

    def blend(self, x, y, colour, coverage):
        """Paints colour over pixel (x, y) with the given opacity."""
        if coverage <= 0.0 or x < 0 or y < 0 or x >= self.width or y >= self.height:
            return
        i = y * self.width + x
        if coverage >= 1.0:
            self.r[i], self.g[i], self.b[i], self.a[i] = colour[0], colour[1], colour[2], 1.0
            return
        below = self.a[i] * (1.0 - coverage)
        alpha = coverage + below
        self.r[i] = (colour[0] * coverage + self.r[i] * below) / alpha
        self.g[i] = (colour[1] * coverage + self.g[i] * below) / alpha
        self.b[i] = (colour[2] * coverage + self.b[i] * below) / alpha
        self.a[i] = alpha

    def rect(self, x0, y0, x1, y1, colour, opacity=1.0):
        """Whole pixels x0 <= x < x1, y0 <= y < y1."""
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.blend(x, y, colour, opacity)

    def draw_layer(self, layer, left, top):
        for y in range(layer.height):
            for x in range(layer.width):
                i = y * layer.width + x
                if layer.a[i] > 0.0:
                    self.blend(left + x, top + y, (layer.r[i], layer.g[i], layer.b[i]), layer.a[i])

    def rgb_bytes(self, x, y):
        i = y * self.width + x
        return (to_byte(self.r[i]), to_byte(self.g[i]), to_byte(self.b[i]))


def to_byte(value):
    return int(clamp(value, 0.0, 255.0) + 0.5)


class Shape:
    """A region of the plane: a test for points and a box (x0, y0, x1, y1) that holds them all."""

    def __init__(self, contains, box):
        self.contains, self.box = contains, box

    def __or__(self, other):
        a, b = self.contains, other.contains
        return Shape(lambda x, y: a(x, y) or b(x, y),
                     (min(self.box[0], other.box[0]), min(self.box[1], other.box[1]),
                      max(self.box[2], other.box[2]), max(self.box[3], other.box[3])))

    def __sub__(self, other):
        a, b = self.contains, other.contains
        return Shape(lambda x, y: a(x, y) and not b(x, y), self.box)

    def __and__(self, other):
        a, b = self.contains, other.contains
        return Shape(lambda x, y: a(x, y) and b(x, y),
                     (max(self.box[0], other.box[0]), max(self.box[1], other.box[1]),
                      min(self.box[2], other.box[2]), min(self.box[3], other.box[3])))


def circle(cx, cy, radius):
    rr = radius * radius
    return Shape(lambda x, y: (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rr,
                 (cx - radius, cy - radius, cx + radius, cy + radius))


def ellipse(cx, cy, rx, ry):
    return Shape(lambda x, y: square((x - cx) / rx) + square((y - cy) / ry) <= 1.0,
                 (cx - rx, cy - ry, cx + rx, cy + ry))


def box(x0, y0, x1, y1, radius=0.0):
    """The rectangle x0..x1, y0..y1 in plane coordinates, its corners rounded by radius."""
    def contains(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        dx = max(x0 + radius - x, 0.0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0.0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return Shape(contains, (x0, y0, x1, y1))


def polygon(points):
    """Even-odd rule."""
    edges = list(zip(points, points[1:] + points[:1]))

    def contains(x, y):
        inside = False
        for (xa, ya), (xb, yb) in edges:
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                inside = not inside
        return inside
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return Shape(contains, (min(xs), min(ys), max(xs), max(ys)))


def stroke(x0, y0, x1, y1, width):
    """A line of the given width with round ends."""
    half = width / 2.0
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def contains(x, y):
        t = 0.0 if length2 == 0 else clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0)
        ex, ey = x - (x0 + t * dx), y - (y0 + t * dy)
        return ex * ex + ey * ey <= half * half
    return Shape(contains, (min(x0, x1) - half, min(y0, y1) - half, max(x0, x1) + half, max(y0, y1) + half))


def outline(points, width, closed=True):
    ends = points + points[:1] if closed else points
    shape = stroke(ends[0][0], ends[0][1], ends[1][0], ends[1][1], width)
    for (xa, ya), (xb, yb) in zip(ends[1:], ends[2:]):
        shape = shape | stroke(xa, ya, xb, yb, width)
    return shape


SAMPLES = [(i + 0.5) / 4.0 for i in range(4)]


def fill(layer, shape, colour, opacity=1.0, dx=0.0, dy=0.0):
    """Paints the shape, moved by (dx, dy). colour and opacity may be functions of the pixel centre."""
    x0, y0, x1, y1 = shape.box
    contains = shape.contains
    rows = range(max(0, int(math.floor(y0 + dy))), min(layer.height, int(math.ceil(y1 + dy)) + 1))
    columns = range(max(0, int(math.floor(x0 + dx))), min(layer.width, int(math.ceil(x1 + dx)) + 1))
    if rows and columns:
        layer.touch(columns[0], rows[0], columns[-1] + 1, rows[-1] + 1)
    for y in rows:
        for x in columns:
            hits = 0
            for sy in SAMPLES:
                for sx in SAMPLES:
                    if contains(x + sx - dx, y + sy - dy):
                        hits += 1
            if hits:
                cx, cy = x + 0.5 - dx, y + 0.5 - dy
                c = colour(cx, cy) if callable(colour) else colour
                o = opacity(cx, cy) if callable(opacity) else opacity
                layer.blend(x, y, c, o * hits / 16.0)


# ----------------------------------------------------------------------------------------------------------
# The small font: 5 x 7 capitals and digits, lower case with 2 rows of descenders, some glyphs narrower

GLYPH_ROWS = 9      # 7 above the baseline, 2 below
FONT_SOURCE = {
    "A": ".###. #...# #...# ##### #...# #...# #...#",
    "B": "####. #...# #...# ####. #...# #...# ####.",
    "C": ".###. #...# #.... #.... #.... #...# .###.",
    "D": "####. #...# #...# #...# #...# #...# ####.",
    "E": "##### #.... #.... ####. #.... #.... #####",
    "F": "##### #.... #.... ####. #.... #.... #....",
    "G": ".###. #...# #.... #.### #...# #...# .####",
    "H": "#...# #...# #...# ##### #...# #...# #...#",
    "I": "### .#. .#. .#. .#. .#. ###",
    "J": "..### ...#. ...#. ...#. ...#. #..#. .##..",
    "K": "#...# #..#. #.#.. ##... #.#.. #..#. #...#",
    "L": "#.... #.... #.... #.... #.... #.... #####",
    "M": "#...# ##.## #.#.# #.#.# #...# #...# #...#",
    "N": "#...# #...# ##..# #.#.# #..## #...# #...#",
    "O": ".###. #...# #...# #...# #...# #...# .###.",
    "P": "####. #...# #...# ####. #.... #.... #....",
    "Q": ".###. #...# #...# #...# #.#.# #..#. .##.#",
    "R": "####. #...# #...# ####. #.#.. #..#. #...#",
    "S": ".#### #.... #.... .###. ....# ....# ####.",
    "T": "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
    "U": "#...# #...# #...# #...# #...# #...# .###.",
    "V": "#...# #...# #...# #...# #...# .#.#. ..#..",
    "W": "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",
    "X": "#...# #...# .#.#. ..#.. .#.#. #...# #...#",
    "Y": "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",
    "Z": "##### ....# ...#. ..#.. .#... #.... #####",
    "a": "..... ..... .###. ....# .#### #...# .####",
    "b": "#.... #.... ####. #...# #...# #...# ####.",
    "c": "..... ..... .#### #.... #.... #.... .####",
    "d": "....# ....# .#### #...# #...# #...# .####",
    "e": "..... ..... .###. #...# ##### #.... .###.",
    "f": "..## .#.. #### .#.. .#.. .#.. .#..",
    "g": "..... ..... .#### #...# #...# #...# .#### ....# .###.",
    "h": "#.... #.... ####. #...# #...# #...# #...#",
    "i": "# . # # # # #",
    "j": "..# ... ..# ..# ..# ..# ..# ..# ##.",
    "k": "#... #... #..# #.#. ##.. #.#. #..#",
    "l": "#. #. #. #. #. #. .#",
    "m": "..... ..... ##.#. #.#.# #.#.# #.#.# #.#.#",
    "n": "..... ..... ####. #...# #...# #...# #...#",
    "o": "..... ..... .###. #...# #...# #...# .###.",
    "p": "..... ..... ####. #...# #...# #...# ####. #.... #....",
    "q": "..... ..... .#### #...# #...# #...# .#### ....# ....#",
    "r": ".... .... #.## ##.. #... #... #...",
    "s": "..... ..... .#### #.... .###. ....# ####.",
    "t": ".#.. .#.. #### .#.. .#.. .#.. ..##",
    "u": "..... ..... #...# #...# #...# #...# .####",
    "v": "..... ..... #...# #...# #...# .#.#. ..#..",
    "w": "..... ..... #...# #...# #.#.# #.#.# .#.#.",
    "x": "..... ..... #...# .#.#. ..#.. .#.#. #...#",
    "y": "..... ..... #...# #...# #...# #...# .#### ....# .###.",
    "z": "..... ..... ##### ...#. ..#.. .#... #####",
    "0": ".###. #...# #..## #.#.# ##..# #...# .###.",
    "1": ".#. ##. .#. .#. .#. .#. ###",
    "2": ".###. #...# ....# ...#. ..#.. .#... #####",
    "3": "####. ....# ....# .###. ....# ....# ####.",
    "4": "...#. ..##. .#.#. #..#. ##### ...#. ...#.",
    "5": "##### #.... ####. ....# ....# #...# .###.",
    "6": ".###. #.... #.... ####. #...# #...# .###.",
    "7": "##### ....# ...#. ..#.. .#... .#... .#...",
    "8": ".###. #...# #...# .###. #...# #...# .###.",
    "9": ".###. #...# #...# .#### ....# ....# .###.",
    " ": "... ... ... ... ... ... ...",
    ".": ". . . . . . #",
    ",": ". . . . . . # #",
    ":": ". . # . . # .",
    "-": "... ... ... ### ... ... ...",
    "!": "# # # # # . #",
    "'": "# # . . . . .",
    "/": "....# ...#. ...#. ..#.. .#... .#... #....",
}


def parse_font(source):
    font = {}
    for char, text in source.items():
        rows = text.split()
        width = len(rows[0])
        if any(len(row) != width for row in rows) or len(rows) > GLYPH_ROWS:
            raise ValueError("glyph %r is malformed" % char)
        rows += ["." * width] * (GLYPH_ROWS - len(rows))
        font[char] = (width, [[x for x, c in enumerate(row) if c == "#"] for row in rows])
    return font


FONT = parse_font(FONT_SOURCE)


def text_width(text, scale=1):
    return (sum(FONT[c][0] for c in text) + max(len(text) - 1, 0)) * scale


def draw_text(layer, left, top, text, colour, scale=1, opacity=1.0):
    """Capitals occupy rows top .. top + 7 * scale - 1; returns the width drawn."""
    x = left
    for char in text:
        width, rows = FONT[char]
        for row, columns in enumerate(rows):
            for column in columns:
                layer.rect(x + column * scale, top + row * scale,
                           x + (column + 1) * scale, top + (row + 1) * scale, colour, opacity)
        x += (width + 1) * scale
    return x - left - scale


# ----------------------------------------------------------------------------------------------------------
# The banner: a menu bar and a toolbar, as the main window's top

MENU_TITLES = ["File", "Edit", "View", "Run", "Tools", "Help"]
MENU_HEIGHT = 18                 # rows 0-17, then the line of row 18
TOOLBAR_TOP, TOOLBAR_BOTTOM = 19, 68
BUTTON_WIDTH = 48
ICON_TOP = 24
CAPTION_TOP = 52

TEXT = (28, 32, 40)
DISABLED_TEXT = (150, 152, 158)
EDGE = (96, 100, 110)


def menu_bar_colour(y):
    return mix((255, 255, 255), (208, 224, 246), y / (MENU_HEIGHT - 1.0))


def toolbar_colour(y):
    return mix((248, 248, 249), (224, 225, 229), (y - TOOLBAR_TOP - 1) / float(TOOLBAR_BOTTOM - TOOLBAR_TOP - 1))


def icon_open(layer):
    back = box(1.5, 4.5, 20.5, 20.5, 1.5) | box(1.5, 2.5, 9.5, 6.5, 1.5)
    fill(layer, back, (150, 104, 30))
    fill(layer, box(2.5, 6.5, 19.5, 19.5, 0.5) | box(2.5, 3.5, 8.5, 6.5, 0.5), (236, 186, 84))
    fill(layer, box(4.5, 8.5, 18.5, 14.5), (252, 252, 248))          # a sheet sticking out
    fill(layer, box(5.5, 10.0, 16.5, 10.8), (180, 188, 200))
    fill(layer, box(5.5, 12.0, 14.5, 12.8), (180, 188, 200))
    flap = [(6.0, 10.5), (23.0, 10.5), (19.5, 20.5), (1.5, 20.5)]
    fill(layer, polygon(flap), lambda x, y: mix((255, 226, 130), (240, 180, 60), (y - 10.5) / 10.0))
    fill(layer, outline(flap, 1.1), (150, 104, 30))


def arrow_points(pointing_left):
    points = [(2.5, 12.0), (11.5, 3.5), (11.5, 8.0), (21.5, 8.0), (21.5, 16.0), (11.5, 16.0), (11.5, 20.5)]
    return points if pointing_left else [(24.0 - x, y) for x, y in points]


def icon_arrow(pointing_left):
    def draw(layer):
        points = arrow_points(pointing_left)
        fill(layer, polygon(points), lambda x, y: mix((110, 170, 240), (36, 100, 200), (y - 3.5) / 17.0))
        fill(layer, outline(points, 1.1), (24, 70, 150))
    return draw


def icon_play(layer):
    points = [(6.0, 3.5), (20.5, 12.0), (6.0, 20.5)]
    fill(layer, polygon(points), lambda x, y: mix((120, 220, 120), (30, 150, 60), (y - 3.5) / 17.0))
    fill(layer, outline(points, 1.1), (20, 110, 40))


def icon_pause(layer):
    for left in (5.5, 13.5):
        fill(layer, box(left, 4.5, left + 5.0, 19.5, 1.0), (30, 80, 170))
        fill(layer, box(left + 1.0, 5.5, left + 4.0, 18.5, 0.5),
             lambda x, y: mix((120, 170, 240), (50, 110, 210), (y - 5.5) / 13.0))


def icon_stop(layer):
    fill(layer, box(4.5, 4.5, 19.5, 19.5, 2.0), (150, 30, 24))
    fill(layer, box(5.5, 5.5, 18.5, 18.5, 1.5), lambda x, y: mix((250, 120, 100), (210, 50, 40), (y - 5.5) / 13.0))


def icon_step(layer):
    points = [(3.5, 4.5), (14.5, 12.0), (3.5, 19.5)]
    fill(layer, polygon(points), lambda x, y: mix((120, 220, 120), (30, 150, 60), (y - 4.5) / 15.0))
    fill(layer, outline(points, 1.1), (20, 110, 40))
    fill(layer, box(15.5, 4.5, 20.5, 19.5, 1.0), (20, 110, 40))
    fill(layer, box(16.5, 5.5, 19.5, 18.5, 0.5), (70, 180, 90))


def gear(cx, cy, teeth, outer, body, hole, tooth_width):
    directions = [(cosine(2 * math.pi * k / teeth), sine(2 * math.pi * k / teeth)) for k in range(teeth)]
    half = tooth_width / 2.0

    def contains(x, y):
        px, py = x - cx, y - cy
        r2 = px * px + py * py
        if r2 < hole * hole or r2 > outer * outer:
            return False
        if r2 <= body * body:
            return True
        return any(px * dx + py * dy > 0 and abs(py * dx - px * dy) <= half for dx, dy in directions)
    return Shape(contains, (cx - outer, cy - outer, cx + outer, cy + outer))


def icon_options(layer):
    fill(layer, gear(12.0, 12.0, 8, 10.5, 7.8, 3.2, 4.4), (70, 78, 92))
    fill(layer, gear(12.0, 12.0, 8, 9.5, 6.8, 4.2, 2.6),
         lambda x, y: mix((200, 206, 216), (120, 130, 146), (x + y - 4.0) / 16.0))


def icon_zoom(layer):
    fill(layer, stroke(15.0, 15.0, 20.5, 20.5, 4.2), (90, 60, 30))
    fill(layer, stroke(15.5, 15.5, 20.0, 20.0, 2.4), (170, 120, 60))
    fill(layer, circle(10.0, 10.0, 8.0), (60, 66, 80))
    fill(layer, circle(10.0, 10.0, 6.2), lambda x, y: mix((235, 245, 255), (150, 200, 240), (x + y - 4.0) / 12.0))
    fill(layer, box(6.5, 9.2, 13.5, 10.8) | box(9.2, 6.5, 10.8, 13.5), (40, 90, 170))


def icon_colors(layer):
    swatches = [((2.5, 2.5), (230, 60, 50)), ((12.5, 2.5), (250, 200, 40)),
                ((2.5, 12.5), (60, 170, 80)), ((12.5, 12.5), (50, 110, 220))]
    for (left, top), colour in swatches:
        fill(layer, box(left, top, left + 9.0, top + 9.0, 1.5), mix(colour, (0, 0, 0), 0.4))
        fill(layer, box(left + 1.0, top + 1.0, left + 8.0, top + 8.0, 1.0),
             lambda x, y, c=colour, t=top: mix(mix(c, (255, 255, 255), 0.35), c, (y - t) / 8.0))


def icon_loop(layer):
    cx, cy = 12.0, 12.5
    ring = circle(cx, cy, 9.0) - circle(cx, cy, 5.4)
    # The ring is open on the right; an arrow head on its upper end points the way round.
    gap = Shape(lambda x, y: x - cx > 0 and abs(y - cy) < (x - cx) * 0.55 + 0.8, ring.box)
    head = polygon([(14.8, 0.4), (23.2, 5.2), (14.8, 11.4)])
    teal = lambda x, y: mix((90, 210, 200), (20, 130, 130), (y - 3.0) / 18.0)
    fill(layer, (ring - gap) | head, (16, 96, 96))
    fill(layer, ((circle(cx, cy, 8.0) - circle(cx, cy, 6.4)) - gap) | polygon([(15.8, 2.4), (21.0, 5.3), (15.8, 9.0)]),
         teal)


def icon_info(layer):
    fill(layer, circle(12.0, 12.0, 10.5), (24, 70, 150))
    fill(layer, circle(12.0, 12.0, 9.5), lambda x, y: mix((110, 170, 240), (36, 100, 200), (y - 2.0) / 19.0))
    fill(layer, circle(12.0, 7.0, 1.7), (255, 255, 255))
    fill(layer, box(10.6, 10.0, 13.4, 17.0) | box(9.0, 16.0, 15.0, 17.6) | box(9.5, 10.0, 13.4, 11.4),
         (255, 255, 255))


# (caption, drawing, enabled); the groups are separated by bars.
TOOLBAR_GROUPS = [
    [("Open", icon_open, True), ("Prev", icon_arrow(True), True), ("Next", icon_arrow(False), True)],
    [("Play", icon_play, True), ("Pause", icon_pause, False), ("Stop", icon_stop, False),
     ("Step", icon_step, False)],
    [("Options", icon_options, True), ("Zoom", icon_zoom, True), ("Colors", icon_colors, True),
     ("Loop", icon_loop, True), ("Info", icon_info, True)],
]


def disable(layer):
    """Greys an icon out the way toolbars show a command that cannot be used now: pale and colourless."""
    for i in range(len(layer.a)):
        grey = (layer.r[i] * 30 + layer.g[i] * 59 + layer.b[i] * 11) / 100.0
        layer.r[i] = layer.g[i] = layer.b[i] = 136.0 + grey * 0.42
        layer.a[i] *= 0.8


def draw_grip(layer, x, top, bottom):
    for y in range(top, bottom, 3):
        for dx in (0, 3):
            layer.rect(x + dx + 1, y + 1, x + dx + 3, y + 3, (255, 255, 255))
            layer.rect(x + dx, y, x + dx + 2, y + 2, (150, 154, 164))


def draw_separator(layer, x, top, bottom):
    layer.rect(x, top, x + 1, bottom, (170, 174, 182))
    layer.rect(x + 1, top, x + 2, bottom, (255, 255, 255))


def draw_banner():
    layer = Layer(BANNER_WIDTH, BANNER_HEIGHT, (0, 0, 0))
    for y in range(MENU_HEIGHT):
        layer.rect(0, y, BANNER_WIDTH, y + 1, menu_bar_colour(y))
    layer.rect(0, MENU_HEIGHT, BANNER_WIDTH, MENU_HEIGHT + 1, (146, 166, 198))
    layer.rect(0, TOOLBAR_TOP, BANNER_WIDTH, TOOLBAR_TOP + 1, (255, 255, 255))
    for y in range(TOOLBAR_TOP + 1, TOOLBAR_BOTTOM + 1):
        layer.rect(0, y, BANNER_WIDTH, y + 1, toolbar_colour(y))

    # Menu titles with their access keys underlined, 8 pixels of room on each side.
    x = 6
    for title in MENU_TITLES:
        width = draw_text(layer, x + 8, 5, title, TEXT)
        layer.rect(x + 8, 13, x + 8 + FONT[title[0]][0], 14, TEXT)
        x += width + 16

    # The toolbar: a grip, then the groups of buttons, each an icon above its caption.
    draw_grip(layer, 4, TOOLBAR_TOP + 5, TOOLBAR_BOTTOM - 4)
    x = 12
    for number, group in enumerate(TOOLBAR_GROUPS):
        if number:
            draw_separator(layer, x + 3, TOOLBAR_TOP + 5, TOOLBAR_BOTTOM - 4)
            x += 8
        for caption, draw_icon, enabled in group:
            icon = Layer(24, 24)
            draw_icon(icon)
            if not enabled:
                disable(icon)
            layer.draw_layer(icon, x + (BUTTON_WIDTH - 24) // 2, ICON_TOP)
            draw_text(layer, x + (BUTTON_WIDTH - text_width(caption) + 1) // 2, CAPTION_TOP, caption,
                      TEXT if enabled else DISABLED_TEXT)
            x += BUTTON_WIDTH
    if x > BANNER_WIDTH // 2:
        raise ValueError("the toolbar buttons run into the right half of the banner")

    layer.rect(0, BANNER_HEIGHT - 1, BANNER_WIDTH, BANNER_HEIGHT, EDGE)
    layer.rect(BANNER_WIDTH - 1, 0, BANNER_WIDTH, BANNER_HEIGHT, EDGE)
    return layer


def bmp_bytes(layer):
    """A bottom-up 24-bit BMP with no colour table; rows of the banner's width need no padding."""
    row_bytes = layer.width * 3
    if row_bytes % 4:
        raise ValueError("rows would need padding")
    pixels = bytearray()
    for y in range(layer.height - 1, -1, -1):
        for x in range(layer.width):
            r, g, b = layer.rgb_bytes(x, y)
            pixels += bytes((b, g, r))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    # 2835 pixels per metre is 72 per inch.
    info = struct.pack("<IiiHHIIiiII", 40, layer.width, layer.height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


# ----------------------------------------------------------------------------------------------------------
# The window icon: a white figure on a blue square

def draw_icon():
    layer = Layer(ICON_SIZE, ICON_SIZE, (0, 0, 0))
    for y in range(ICON_SIZE):
        for x in range(ICON_SIZE):
            layer.blend(x, y, mix((64, 140, 236), (18, 64, 168), (x + 2 * y) / 93.0), 1.0)
    white = (255, 255, 255)
    shade = (10, 40, 110)
    figure = (circle(16.0, 6.5, 4.2) | stroke(6.0, 13.0, 26.0, 13.0, 4.0) | box(13.5, 11.0, 18.5, 21.5, 1.0)
              | stroke(14.5, 20.0, 10.0, 28.0, 4.4) | stroke(17.5, 20.0, 22.0, 28.0, 4.4))
    fill(layer, figure, shade, 0.35, 1.0, 1.0)    # a soft shadow lifts it off the square
    fill(layer, figure, white)
    return layer


def ico_bytes(layer):
    size = layer.width
    xor = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b = layer.rgb_bytes(x, y)
            xor += bytes((b, g, r))
    mask = bytes(((size + 31) // 32) * 4 * size)      # every pixel opaque
    image = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 24, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image += bytes(xor) + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image


# ----------------------------------------------------------------------------------------------------------
# The demo animation: a ball bouncing over a meadow at dusk while stars blink

GROUND = 330                     # where the ball touches down
BALL_RADIUS = 20.0
BALL_LEFT, BALL_RIGHT = 150.0, 490.0
BOUNCE_HEIGHT = 150.0
STEPS_PER_BOUNCE = 6             # the ball crosses once each way: 12 positions
TRANSPARENT = 255                # palette index of transparent pixels, used by nothing else

SKY = [(0.0, (12, 16, 52)), (0.45, (52, 44, 112)), (0.75, (148, 76, 128)), (1.0, (246, 146, 96))]
HORIZON = 262
STAR_A = (478.0, 118.0)
STAR_B = (84.0, 52.0)


def far_hills(x):
    return 252.0 + 10.0 * sine(x / 61.0 + 0.7) + 6.0 * sine(x / 23.0 + 2.1) + 3.0 * sine(x / 9.0)


def near_hills(x):
    return 290.0 + 8.0 * sine(x / 83.0 + 2.4) + 4.0 * sine(x / 31.0 + 0.3) + 1.5 * sine(x / 11.0 + 1.0)


def draw_heightfield(layer, height_at, colour_at, top_row):
    """Fills everything below the curve, shading pixels the curve crosses by how much of them lies below."""
    for x in range(layer.width):
        heights = [height_at(x + s) for s in SAMPLES]
        first = int(math.floor(min(heights)))
        for y in range(max(first, top_row), layer.height):
            coverage = sum(clamp(y + 1 - h, 0.0, 1.0) for h in heights) / 4.0
            layer.blend(x, y, colour_at(x, y), coverage)


def sparkle(cx, cy, long_arm, short_arm):
    points = []
    for k in range(8):
        angle = math.pi * k / 4.0
        reach = long_arm if k % 2 == 0 else short_arm
        points.append((cx + reach * cosine(angle), cy + reach * sine(angle)))
    return polygon(points)


def draw_scene():
    layer = Layer(SCREEN_WIDTH, SCREEN_HEIGHT, (0, 0, 0))
    for y in range(SCREEN_HEIGHT):
        # The sky comes in bands of two rows: smooth enough, and the fewer colours compress well.
        colour = ramp(SKY, (y // 2 * 2) / float(HORIZON))
        layer.rect(0, y, SCREEN_WIDTH, y + 1, colour)

    random = Random(2024)
    for _ in range(70):
        x, y = int(random.uniform(0, SCREEN_WIDTH)), int(random.uniform(0, 210))
        brightness = random.uniform(0.35, 1.0) * clamp(1.2 - y / 210.0, 0.0, 1.0)
        layer.blend(x, y, (255, 250, 235), brightness)
        if brightness > 0.75:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                layer.blend(x + dx, y + dy, (255, 250, 235), brightness * 0.35)

    # The moon: a crescent in a faint halo.
    mx, my = 560.0, 74.0
    fill(layer, circle(mx, my, 52.0), (255, 230, 200),
         lambda x, y: 0.22 * square(1.0 - math.sqrt(square(x - mx) + square(y - my)) / 52.0))
    fill(layer, circle(mx, my, 24.0) - circle(mx + 11.0, my - 7.0, 21.0), (255, 244, 206))

    for star_x, star_y in (STAR_A, STAR_B):      # where the blinking stars rest, dim
        layer.blend(int(star_x), int(star_y), (255, 250, 235), 0.9)

    # The title, with a soft shadow.
    title, scale = "Tarvo U", 6
    left = (SCREEN_WIDTH - text_width(title, scale)) // 2
    draw_text(layer, left + 3, 33, title, (8, 8, 30), scale, 0.45)
    draw_text(layer, left, 30, title, (255, 255, 255), scale)
    subtitle = "a GIF engine"
    draw_text(layer, (SCREEN_WIDTH - text_width(subtitle, 2)) // 2, 86, subtitle, (226, 214, 255), 2)

    draw_heightfield(layer, far_hills,
                     lambda x, y: mix((92, 64, 132), (54, 40, 96), clamp((y - 236.0) / 60.0, 0.0, 1.0)), 200)
    draw_heightfield(layer, near_hills,
                     lambda x, y: mix((36, 72, 70), (22, 50, 52), clamp((y - 276.0) / 30.0, 0.0, 1.0)), 260)
    # The meadow the ball bounces on: flat where it lands.
    meadow = lambda x: 304.0 + 3.0 * sine(x / 47.0 + 1.3)
    draw_heightfield(layer, meadow,
                     lambda x, y: mix((58, 112, 64), (26, 66, 40), clamp((y - 300.0) / 60.0, 0.0, 1.0)), 290)
    random = Random(7)
    for _ in range(260):           # tufts of grass
        x, y = int(random.uniform(0, SCREEN_WIDTH)), int(random.uniform(310, SCREEN_HEIGHT))
        tone = random.uniform(0.0, 1.0)
        layer.blend(x, y, mix((80, 140, 80), (20, 50, 30), tone), 0.8)
        layer.blend(x, y - 1, mix((80, 140, 80), (20, 50, 30), tone), 0.5)
    return layer


def ball_position(step):
    """Centre and squash of the ball at step 0 .. 11: out to the right in six steps, and back."""
    forward = step < STEPS_PER_BOUNCE
    s = (step % STEPS_PER_BOUNCE) / float(STEPS_PER_BOUNCE)
    x = BALL_LEFT + (BALL_RIGHT - BALL_LEFT) * (s if forward else 1.0 - s)
    height = 4.0 * BOUNCE_HEIGHT * s * (1.0 - s)
    squash = 1.0 if s > 0 else 0.8               # flattened where it lands
    ry = BALL_RADIUS * squash
    rx = BALL_RADIUS / squash if squash < 1.0 else BALL_RADIUS
    return x, GROUND - ry - height, rx, ry, height


def draw_ball(layer, step):
    x, y, rx, ry, height = ball_position(step)
    # The shadow: smaller and fainter the higher the ball is.
    spread = 1.0 - 0.45 * height / BOUNCE_HEIGHT
    srx, sry = 26.0 * spread, 5.5 * spread
    darkness = 0.45 * (1.0 - 0.6 * height / BOUNCE_HEIGHT)
    fill(layer, ellipse(x, GROUND - 1.0, srx, sry), (6, 20, 12),
         lambda px, py: darkness * (1.0 - square((px - x) / srx) - square((py - GROUND + 1.0) / sry)))

    light = (-0.45, -0.62, 0.64)
    norm = math.sqrt(sum(c * c for c in light))
    light = tuple(c / norm for c in light)
    half = (light[0], light[1], light[2] + 1.0)
    norm = math.sqrt(sum(c * c for c in half))
    half = tuple(c / norm for c in half)

    def colour(px, py):
        nx, ny = (px - x) / rx, (py - y) / ry
        nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
        diffuse = max(0.0, nx * light[0] + ny * light[1] + nz * light[2])
        shine = power(max(0.0, nx * half[0] + ny * half[1] + nz * half[2]), 24)
        base = mix((120, 16, 30), (236, 70, 44), diffuse)
        rim = clamp((nx * 0.3 + ny * 0.95 - 0.55) * 2.5, 0.0, 1.0) * 0.35    # warm light from the horizon
        return mix(mix(base, (255, 170, 110), rim), (255, 250, 240), shine)
    fill(layer, ellipse(x, y, rx, ry), colour)


def draw_sparkle(layer, star):
    cx, cy = star
    fill(layer, circle(cx, cy, 9.0), (255, 240, 200),
         lambda x, y: 0.5 * (1.0 - math.sqrt(square(x - cx) + square(y - cy)) / 9.0))
    fill(layer, sparkle(cx, cy, 14.0, 2.2), (255, 246, 210))
    fill(layer, sparkle(cx, cy, 5.0, 1.0), (255, 255, 255))


def animation_states():
    """What each frame should show, with its disposal and delay in hundredths of a second.

    The ball bounces right and back in twelve steps. Where it hangs at the top of a bounce, a frame that
    leaves it in place (disposal 1) is followed by a blinking star that goes away again (disposal 3). The
    other steps take turns: restored to the background after showing (disposal 2), or left (disposal 1).
    A cleared rectangle has to be painted over by the next frame, so two clearing frames in a row would
    make each frame's rectangle larger than the last. The first frame is the whole scene.
    """
    scene = draw_scene()
    states = []
    previous = 1
    for step in range(2 * STEPS_PER_BOUNCE):
        picture = scene.copy()
        draw_ball(picture, step)
        apex = step % STEPS_PER_BOUNCE == STEPS_PER_BOUNCE // 2
        disposal = 1 if step == 0 or apex or previous == 2 else 2
        states.append((picture, disposal, 8))
        previous = disposal
        if apex:
            with_star = picture.copy()
            with_star.touched = picture.touched
            draw_sparkle(with_star, STAR_A if step < STEPS_PER_BOUNCE else STAR_B)
            states.append((with_star, 3, 10))
    return scene, states


def median_cut(histogram, count):
    """Up to count colours for a {(r, g, b): weight} histogram, splitting the box with the most weight times
    extent at its weighted median along its longest side."""
    boxes = [sorted(histogram.items())]

    def extent(colours):
        return max(max(c[0][i] for c in colours) - min(c[0][i] for c in colours) for i in range(3))

    def priority(colours):
        return sum(w for _, w in colours) * extent(colours)

    while len(boxes) < count:
        candidates = [b for b in boxes if len(b) > 1 and extent(b) > 0]
        if not candidates:
            break
        chosen = max(candidates, key=priority)
        boxes.remove(chosen)
        axis = max(range(3), key=lambda i: max(c[0][i] for c in chosen) - min(c[0][i] for c in chosen))
        chosen.sort(key=lambda c: (c[0][axis], c[0]))
        total, running, cut = sum(w for _, w in chosen), 0.0, 1
        for i, (_, weight) in enumerate(chosen):
            running += weight
            if running >= total / 2.0:
                cut = clamp(i + 1, 1, len(chosen) - 1)
                break
        boxes += [chosen[:cut], chosen[cut:]]
    palette = []
    for colours in boxes:
        total = sum(w for _, w in colours)
        palette.append(tuple(int(sum(c[i] * w for c, w in colours) / total + 0.5) for i in range(3)))
    return sorted(set(palette))


def nearest(palette, colour):
    best, best_distance = 0, None
    for index, entry in enumerate(palette):
        dr, dg, db = entry[0] - colour[0], entry[1] - colour[1], entry[2] - colour[2]
        distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db
        if best_distance is None or distance < best_distance:
            best, best_distance = index, distance
    return best


def quantise(scene, states):
    """One palette of at most 255 colours for every frame (index 255 stays free for transparency), and each
    state's pixels as palette indices. A state differs from the scene only where shapes were filled."""
    width = scene.width
    packed = [(r << 16) | (g << 8) | b
              for r, g, b in (scene.rgb_bytes(x, y) for y in range(scene.height) for x in range(width))]
    pictures = []
    for picture, _, _ in states:
        pixels = packed[:]
        x0, y0, x1, y1 = picture.touched
        for y in range(y0, y1):
            for x in range(x0, x1):
                r, g, b = picture.rgb_bytes(x, y)
                pixels[y * width + x] = (r << 16) | (g << 8) | b
        pictures.append(pixels)
    counts = {}
    for pixels in pictures:
        for colour in pixels:
            counts[colour] = counts.get(colour, 0) + 1
    # Square roots of the counts: the big sky must not take every colour from the small ball.
    histogram = {(c >> 16, (c >> 8) & 0xFF, c & 0xFF): math.sqrt(n) for c, n in counts.items()}
    palette = median_cut(histogram, TRANSPARENT)
    lookup = {c: nearest(palette, (c >> 16, (c >> 8) & 0xFF, c & 0xFF)) for c in sorted(counts)}
    return palette, [[lookup[c] for c in pixels] for pixels in pictures]


class Frame:
    def __init__(self, left, top, width, height, indices, disposal, delay, transparent):
        self.left, self.top, self.width, self.height = left, top, width, height
        self.indices, self.disposal, self.delay, self.transparent = indices, disposal, delay, transparent


def make_frames(targets, disposals, delays):
    """Each frame as the smallest rectangle that turns what a viewer shows into the target, with the pixels
    that are already right left transparent.

    A rectangle restored to the background (disposal 2) counts as wrong everywhere, so the next frame paints
    over all of it: the animation then looks the same whether a viewer clears to the background colour or
    to transparency, as browsers do.
    """
    width, height = SCREEN_WIDTH, SCREEN_HEIGHT
    frames = []
    shown = None
    for target, disposal, delay in zip(targets, disposals, delays):
        if shown is None:
            frame = Frame(0, 0, width, height, list(target), disposal, delay, False)
        else:
            wrong = [i for i in range(width * height) if shown[i] != target[i]]
            if not wrong:
                raise ValueError("a frame that changes nothing")
            rows = [i // width for i in wrong]
            columns = [i % width for i in wrong]
            left, top = min(columns), min(rows)
            right, bottom = max(columns) + 1, max(rows) + 1
            indices = []
            for y in range(top, bottom):
                for x in range(left, right):
                    i = y * width + x
                    indices.append(TRANSPARENT if shown[i] == target[i] else target[i])
            frame = Frame(left, top, right - left, bottom - top, indices, disposal, delay, True)
        frames.append(frame)
        shown = compose(shown, frame, width, height)[1]
    return frames


def compose(shown, frame, width, height):
    """What a viewer shows while the frame is up, and what stays after its disposal (None: cleared)."""
    before = shown if shown is not None else [None] * (width * height)
    during = list(before)
    for y in range(frame.height):
        for x in range(frame.width):
            index = frame.indices[y * frame.width + x]
            if not (frame.transparent and index == TRANSPARENT):
                during[(frame.top + y) * width + frame.left + x] = index
    if frame.disposal == 3:
        after = before
    elif frame.disposal == 2:
        after = list(during)
        for y in range(frame.top, frame.top + frame.height):
            after[y * width + frame.left:y * width + frame.left + frame.width] = [None] * frame.width
    else:
        after = during
    return during, after


def lzw_encode(indices, minimum_code_size):
    """GIF's variable-width LZW: codes packed from the low bit up, a clear code first, the width growing
    once the next code no longer fits, and a clear code with a fresh table when 4096 codes are used."""
    clear = 1 << minimum_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer, bit_count = 0, 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    width = minimum_code_size + 1
    emit(clear, width)
    table = {}
    next_code = end + 1
    prefix = indices[0]
    for index in indices[1:]:
        key = (prefix << 8) | index
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix, width)
        if next_code == 4096:
            emit(clear, width)
            table = {}
            next_code = end + 1
            width = minimum_code_size + 1
        else:
            table[key] = next_code
            next_code += 1
            # The decoder adds this entry one code later, so it widens when it reaches next_code - 1.
            if next_code > (1 << width) and width < 12:
                width += 1
        prefix = index
    emit(prefix, width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def build_animation():
    scene, states = animation_states()
    palette, targets = quantise(scene, states)
    frames = make_frames(targets, [s[1] for s in states], [s[2] for s in states])
    return palette, frames, targets


def gif_bytes(palette, frames, background_index):
    table = list(palette) + [(255, 0, 255)] * (256 - len(palette))     # the unused rest, magenta
    out = bytearray(b"GIF89a")
    # A global table of 256 entries (size field 7) of 8 bits per primary (resolution field 7).
    out += struct.pack("<HHBBB", SCREEN_WIDTH, SCREEN_HEIGHT, 0xF7, background_index, 0)
    for colour in table:
        out += bytes(colour)
    out += b"\x21\xFF\x0BNETSCAPE2.0" + struct.pack("<BBHB", 3, 1, 0, 0)     # loop forever
    for frame in frames:
        flags = (frame.disposal << 2) | (1 if frame.transparent else 0)
        out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, flags, frame.delay, TRANSPARENT if frame.transparent else 0, 0)
        out += struct.pack("<BHHHHB", 0x2C, frame.left, frame.top, frame.width, frame.height, 0)
        out.append(8)
        out += sub_blocks(lzw_encode(frame.indices, 8))
    out.append(0x3B)
    return bytes(out)


# ----------------------------------------------------------------------------------------------------------
# Output

def png_bytes(width, height, rgb_rows):
    """rgb_rows: height rows of width * 3 bytes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def layer_rows(layer, scale=1):
    rows = []
    for y in range(layer.height):
        row = bytearray()
        for x in range(layer.width):
            row += bytes(layer.rgb_bytes(x, y)) * scale
        rows += [row] * scale
    return rows


def draw_all():
    """The three files' bytes by name, and what the previews need."""
    banner = draw_banner()
    icon = draw_icon()
    palette, frames, targets = build_animation()
    files = {
        BANNER_NAME: bmp_bytes(banner),
        ICON_NAME: ico_bytes(icon),
        ANIMATION_NAME: gif_bytes(palette, frames, targets[0][0]),
    }
    if len(files[BANNER_NAME]) != BANNER_FILE_SIZE or len(files[ICON_NAME]) != ICON_FILE_SIZE:
        raise ValueError("a resource came out the wrong size")
    return files, (banner, icon, palette, frames)


def write_previews(folder, banner, icon, palette, frames):
    os.makedirs(folder, exist_ok=True)

    def save(name, data):
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)
    save("banner.png", png_bytes(banner.width, banner.height, layer_rows(banner)))
    save("icon.png", png_bytes(icon.width * 8, icon.height * 8, layer_rows(icon, 8)))
    shown = None
    for number, frame in enumerate(frames):
        during, shown = compose(shown, frame, SCREEN_WIDTH, SCREEN_HEIGHT)
        rows = []
        for y in range(SCREEN_HEIGHT):
            row = bytearray()
            for index in during[y * SCREEN_WIDTH:(y + 1) * SCREEN_WIDTH]:
                row += bytes(palette[index]) if index is not None else b"\xff\x00\xff"
            rows.append(row)
        save("demo-%02d.png" % number, png_bytes(SCREEN_WIDTH, SCREEN_HEIGHT, rows))


def compare_indices(folder, frames):
    """True when every frame's PGM in folder holds exactly the frame's indices."""
    same = True
    # gifrender numbers the files with as many digits as the frame count has.
    digits = len(str(len(frames)))
    for number, frame in enumerate(frames):
        path = os.path.join(folder, "frame-%0*d.pgm" % (digits, number))
        with open(path, "rb") as file:
            data = file.read()
        header = ("P5\n%d %d\n255\n" % (frame.width, frame.height)).encode()
        if not data.startswith(header) or data[len(header):] != bytes(frame.indices):
            print("%s does not hold frame %d's %d x %d indices" % (path, number, frame.width, frame.height))
            same = False
    if len(os.listdir(folder)) > len(frames):
        print("%s: more frames than the animation has" % folder)
        same = False
    return same


def main(arguments):
    usage = "usage: draw_resources.py [--check | --preview DIR | --compare-indices DIR]"
    if arguments in ([], ["--check"]) or (len(arguments) == 2 and arguments[0] in ("--preview", "--compare-indices")):
        pass
    else:
        print(usage, file=sys.stderr)
        return 2
    files, (banner, icon, palette, frames) = draw_all()

    if arguments == ["--check"]:
        different = []
        with tempfile.TemporaryDirectory() as folder:
            for name, data in files.items():
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(data)
                with open(os.path.join(folder, name), "rb") as file:
                    drawn = file.read()
                try:
                    with open(os.path.join(HERE, name), "rb") as file:
                        committed = file.read()
                except OSError as error:
                    committed = None
                    print("%s: %s" % (name, error.strerror))
                if committed != drawn:
                    different.append(name)
        for name in different:
            print("%s differs from what draw_resources.py draws; run python3 resources/draw_resources.py" % name)
        if not different:
            print("%s match what draw_resources.py draws" % ", ".join(files))
        return 1 if different else 0

    if arguments and arguments[0] == "--compare-indices":
        if compare_indices(arguments[1], frames):
            print("all %d frames match" % len(frames))
            return 0
        return 1

    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as file:
            file.write(data)
    if arguments:
        write_previews(arguments[1], banner, icon, palette, frames)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
