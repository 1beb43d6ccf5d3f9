#!/bin/sh
# The names have as many digits as the frame count: 120 frames are frame-000 to frame-119.
# pass: "^frame-000.pgm\nframe-001.pgm\nframe-119.pgm\n120\n$"
rm -rf "$scratch-digits" &&
    "$gifrender" indices "$bench/anim_pan_480x360_120f.gif" "$scratch-digits" &&
    ls "$scratch-digits" | sed -n '1p;2p;120p' &&
    ls "$scratch-digits" | wc -l
