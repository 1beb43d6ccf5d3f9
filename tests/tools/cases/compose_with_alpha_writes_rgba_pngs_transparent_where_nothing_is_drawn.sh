#!/bin/sh
# With --alpha the PNGs are RGBA (colour type 6): transparent where no frame has drawn and where frame 1 was
# restored to background (frame 0's top-left pixel is transparent, (50,50) never is; (15,15) is frame 1's and
# is restored before frame 2). Flattened over grey, every suite animation's pictures are the suite's own.
# pass: "^ +6\n0 0 1\n0 1 1\n0 0 1\n$"
# fail: "DIFFERENT"
rm -rf "$scratch-alpha" &&
    for gif in "$suite"/*.gif; do
        name=$(basename "$gif" .gif)
        [ "$name" = animated_transparent_loop_frames_out_of_bounds ] && continue
        "$gifrender" compose "$gif" "$scratch-alpha"/"$name" --png --alpha >/dev/null || exit 1
        for png in "$scratch-alpha"/"$name"/frame-*.png; do
            index=$(basename "$png" .png)
            index=${index#frame-}
            /usr/bin/convert "$png" -background '#808080' -flatten ppm:- | cmp -s - "$suite/../expected-808080/$name-$index.ppm" || echo "DIFFERENT $name-$index"
        done
    done
cd "$scratch-alpha/animated_transparent_frame_restorebackground_loop" &&
    od -An -tu1 -j25 -N1 frame-0.png &&
    for i in 0 1 2; do
        /usr/bin/convert frame-$i.png -format '%[fx:p{0,0}.a] %[fx:p{15,15}.a] %[fx:p{50,50}.a]\n' info:
    done
