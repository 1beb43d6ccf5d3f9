#!/bin/sh
# Every picture of every suite animation, written as each paint changed it (from the second on only the
# changed parts are converted), is the suite's expected picture byte for byte. The out-of-bounds file grows
# its screen beyond the suite's 100x100 pictures and is compared by the conformance tests instead.
# pass: "same animated_transparent_frame_restoreprev_loop-3\n"
# fail: "DIFFERENT"
rm -rf "$scratch-expected" &&
    for gif in "$suite"/*.gif; do
        name=$(basename "$gif" .gif)
        [ "$name" = animated_transparent_loop_frames_out_of_bounds ] && continue
        "$gifrender" compose "$gif" "$scratch-expected"/"$name" >/dev/null || exit 1
        for ppm in "$scratch-expected"/"$name"/frame-*.ppm; do
            index=$(basename "$ppm" .ppm)
            index=$(expr "$index" : 'frame-0*\([0-9][0-9]*\)$')
            cmp -s "$ppm" "$suite/../expected-808080/$name-$index.ppm" && echo "same $name-$index" || echo "DIFFERENT $name-$index"
        done
    done
