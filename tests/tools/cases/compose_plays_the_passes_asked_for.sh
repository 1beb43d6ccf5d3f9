#!/bin/sh
# The file loops for ever: each pass plays every frame again, and the run stops after the passes asked for.
# pass: "^0 100 1\n1 100 3\n2 100 3\n3 100 3\n0 100 1\n1 100 3\n2 100 3\n3 100 3\nframe-7.ppm\n$"
rm -rf "$scratch-passes" &&
    "$gifrender" compose "$suite/animated_transparent_restoreprev_loop.gif" "$scratch-passes" --passes 2 &&
    ls "$scratch-passes" | tail -n 1
