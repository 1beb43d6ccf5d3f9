#!/bin/sh
# A still image is drawn without a painter: one picture, its frame's delay 0 and disposal 1.
# pass: "^0 0 1\nframe-0.ppm\n$"
rm -rf "$scratch-still" &&
    "$gifrender" compose "$suite/static_transparent.gif" "$scratch-still" &&
    ls "$scratch-still"
