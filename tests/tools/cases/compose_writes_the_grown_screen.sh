#!/bin/sh
# Frame 0 places itself at x 200: the screen grows to 300x110 and every PPM has the grown size.
# pass: "^P6\n300 110\n255\n$"
rm -rf "$scratch-grown" &&
    "$gifrender" compose "$suite/animated_transparent_loop_frames_out_of_bounds.gif" "$scratch-grown" >/dev/null &&
    head -c 15 "$scratch-grown/frame-3.ppm"
