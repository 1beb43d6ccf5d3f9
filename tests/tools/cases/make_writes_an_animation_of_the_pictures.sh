#!/bin/sh
# Two pictures of three colours: exact colours in one shared table, each frame composing back to its
# picture, with the delay and loop count asked for. The pictures are binary PPMs written by printf.
# pass: "^exit=0\n{\"width\":2,\"height\":2,\"loops\":2,\n\"delay\":50\n\"delay\":50\nsame pictures\n$"
rm -rf "$scratch-make" &&
    mkdir -p "$scratch-make" &&
    cd "$scratch-make" &&
    printf 'P6\n2 2\n255\n\377\0\0\377\0\0\0\0\377\0\0\377' > a.ppm &&
    printf 'P6\n2 2\n255\n\0\377\0\0\377\0\0\0\377\0\0\377' > b.ppm &&
    "$gifrender" make out.gif a.ppm b.ppm --delay 50 --loop 2
echo exit=$?
"$gifrender" info out.gif | sed 's/"frames.*//'
"$gifrender" info out.gif | grep -o '"delay":[0-9]*'
"$gifrender" compose out.gif composed >/dev/null &&
    cmp composed/frame-0.ppm a.ppm &&
    cmp composed/frame-1.ppm b.ppm &&
    echo same pictures
