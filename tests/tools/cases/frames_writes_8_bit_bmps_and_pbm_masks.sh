#!/bin/sh
# Only frame 0 is transparent, and it uses its transparent index: it alone has a mask.
# pass: "^frame-0.bmp\nframe-1.bmp\nframe-2.bmp\nframe-3.bmp\nmask-0.pbm\nBM\n +100 +0 +100 +0 +1 +8\n +30 +0 +30 +0 +1 +8\nP4\n100 100\n1311\n$"
rm -rf "$scratch-frames" &&
    "$gifrender" frames "$suite/animated_transparent_loop.gif" "$scratch-frames" &&
    cd "$scratch-frames" &&
    ls &&
    head -c 2 frame-0.bmp &&
    echo &&
    od -An -tu2 -j18 -N12 frame-0.bmp &&
    od -An -tu2 -j18 -N12 frame-1.bmp &&
    head -c 11 mask-0.pbm &&
    wc -c < mask-0.pbm
