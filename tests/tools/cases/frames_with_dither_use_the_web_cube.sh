#!/bin/sh
# The file's colour 1 is black; dithered, the colour table is the web cube, whose entry 1 is 0,0,51
# (stored blue, green, red, 0).
# pass: "^ +143 +188 +143 +0 +0 +0 +0 +0\n +0 +0 +0 +0 +51 +0 +0 +0 +102 +0 +0 +0\n +8\n$"
rm -rf "$scratch-plain" "$scratch-dither" &&
    "$gifrender" frames "$suite/animated_transparent_loop.gif" "$scratch-plain" &&
    "$gifrender" frames "$suite/animated_transparent_loop.gif" "$scratch-dither" --dither &&
    od -An -tu1 -j54 -N8 "$scratch-plain/frame-0.bmp" &&
    od -An -tu1 -j54 -N12 "$scratch-dither/frame-0.bmp" &&
    od -An -tu2 -j28 -N2 "$scratch-dither/frame-0.bmp"
