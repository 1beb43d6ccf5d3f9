#!/bin/sh
# pass: "^decode_mpix_per_s [0-9]+\\.[0-9]\n$"
"$gifrender" bench "$suite/animated_loop.gif" --repeat 3
