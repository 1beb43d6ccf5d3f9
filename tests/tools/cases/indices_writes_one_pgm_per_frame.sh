#!/bin/sh
# pass: "frame-0.pgm\nframe-1.pgm\nframe-2.pgm\nframe-3.pgm\nP5\n30 30\n255\n"
rm -rf "$scratch" &&
    "$gifrender" indices "$suite/animated_loop.gif" "$scratch" &&
    ls "$scratch" &&
    head -c 15 "$scratch/frame-1.pgm"
