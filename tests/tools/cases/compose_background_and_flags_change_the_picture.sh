#!/bin/sh
# The top-left pixel of frame 0 is transparent: it shows the background composed on, unless the flags leave
# out pfTransparent (0x002), when it shows its index's colour, black.
# pass: "^ 10 20 30\n 00 00 00\n$"
rm -rf "$scratch-bg" "$scratch-opaque" &&
    "$gifrender" compose "$suite/animated_transparent_loop.gif" "$scratch-bg" --background 102030 >/dev/null &&
    "$gifrender" compose "$suite/animated_transparent_loop.gif" "$scratch-opaque" --flags 68D >/dev/null &&
    od -An -tx1 -j15 -N3 "$scratch-bg/frame-0.ppm" &&
    od -An -tx1 -j15 -N3 "$scratch-opaque/frame-0.ppm"
