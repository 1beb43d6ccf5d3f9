#!/bin/sh
# A recoded file reads back as the original did: the same info (the original's warnings aside: what the engine
# repaired is written whole), and the same frame bitmaps, colour tables and masks byte for byte.
# pass: "same static_transparent\nsame harvesters_interlaced\nsame hibiscus.regular\nsame gifplayer-muybridge\n$"
# fail: "DIFFERENT"
rm -rf "$scratch-recode" &&
    mkdir -p "$scratch-recode" &&
    cd "$scratch-recode" &&
    for gif in "$suite"/*.gif "$bench/harvesters_interlaced.gif" "$bench/hibiscus.regular.gif" "$bench/gifplayer-muybridge.gif"; do
        name=$(basename "$gif" .gif)
        "$gifrender" recode "$gif" "$name.gif" || exit 1
        "$gifrender" info "$gif" | sed 's/,"warnings":.*/}/' > original.json
        "$gifrender" info "$name.gif" | sed 's/,"warnings":.*/}/' > recoded.json
        "$gifrender" frames "$gif" original-frames && "$gifrender" frames "$name.gif" recoded-frames || exit 1
        cmp -s original.json recoded.json && diff -r original-frames recoded-frames >/dev/null && echo "same $name" || echo "DIFFERENT $name"
        rm -rf original-frames recoded-frames
    done
