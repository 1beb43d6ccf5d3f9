#!/bin/sh
# Real time: frame 0 at once, frame 1 after frame 0's delay; only the form of the lines is checked here.
# pass: "^0 - 0\n1 [0-9]+ [0-9]+\n$"
"$gifrender" play "$suite/animated_loop.gif" --frames 2
