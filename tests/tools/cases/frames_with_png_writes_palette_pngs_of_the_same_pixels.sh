#!/bin/sh
# With --png the frame bitmaps are palette PNGs (bit depth 8, colour type 3) that ImageMagick decodes to the
# same pixels as the BMPs; the masks stay PBM.
# pass: "^frame-0.png\nframe-1.png\nframe-2.png\nframe-3.png\nmask-0.pbm\n +211 +P +N +G\n +8 +3\nsame 0\nsame 1\nsame 2\nsame 3\nsame mask\n$"
# fail: "DIFFERENT"
rm -rf "$scratch-frames-bmp" "$scratch-frames-png" &&
    "$gifrender" frames "$suite/animated_transparent_loop.gif" "$scratch-frames-bmp" &&
    "$gifrender" frames "$suite/animated_transparent_loop.gif" "$scratch-frames-png" --png &&
    cd "$scratch-frames-png" &&
    ls &&
    od -An -c -N4 frame-0.png &&
    od -An -tu1 -j24 -N2 frame-1.png &&
    for i in 0 1 2 3; do
        /usr/bin/convert frame-$i.png ppm:- > png.ppm && /usr/bin/convert "$scratch-frames-bmp"/frame-$i.bmp ppm:- > bmp.ppm && cmp -s png.ppm bmp.ppm && echo same $i || echo DIFFERENT $i
    done
rm -f png.ppm bmp.ppm
cmp mask-0.pbm "$scratch-frames-bmp/mask-0.pbm" && echo same mask
