#!/bin/sh
# One line per frame paint, "index delay disposal"; one full-size binary PPM per paint: header and 100x100x3 bytes.
# pass: "^0 100 1\n1 100 1\n2 10 1\n3 100 1\nframe-0.ppm\nframe-1.ppm\nframe-2.ppm\nframe-3.ppm\nP6\n100 100\n255\n30015\n$"
rm -rf "$scratch-compose" &&
    "$gifrender" compose "$suite/animated_loop_variable_delay.gif" "$scratch-compose" &&
    cd "$scratch-compose" &&
    ls &&
    head -c 15 frame-3.ppm &&
    wc -c < frame-3.ppm
