#!/bin/sh
# With --png every composed picture is an RGB PNG (bit depth 8, colour type 2) with the same pixels as the PPM
# written without it, as ImageMagick decodes them; a still image too.
# pass: "^0 100 1\n1 100 3\n2 100 3\n3 100 3\nframe-0.png\nframe-1.png\nframe-2.png\nframe-3.png\nsame animated_transparent_restoreprev_loop frame-0\nsame animated_transparent_restoreprev_loop frame-1\nsame animated_transparent_restoreprev_loop frame-2\nsame animated_transparent_restoreprev_loop frame-3\n0 0 1\nframe-0.png\nsame static_transparent frame-0\n +211 +P +N +G\n +8 +2\n$"
# fail: "DIFFERENT"
rm -rf "$scratch-compose-ppm" "$scratch-compose-png" &&
    for gif in animated_transparent_restoreprev_loop static_transparent; do
        "$gifrender" compose "$suite"/$gif.gif "$scratch-compose-ppm"/$gif >/dev/null && "$gifrender" compose "$suite"/$gif.gif "$scratch-compose-png"/$gif --png || exit 1
        ls "$scratch-compose-png"/$gif
        for ppm in "$scratch-compose-ppm"/$gif/*.ppm; do
            name=$(basename "$ppm" .ppm)
            /usr/bin/convert "$scratch-compose-png"/$gif/$name.png ppm:- | cmp -s - "$ppm" && echo "same $gif $name" || echo "DIFFERENT $gif $name"
        done
    done
od -An -c -N4 "$scratch-compose-png/static_transparent/frame-0.png" &&
    od -An -tu1 -j24 -N2 "$scratch-compose-png/static_transparent/frame-0.png"
