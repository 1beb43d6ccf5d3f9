#!/bin/sh
# pass: "same static_transparent\nsame harvesters_interlaced\nsame hibiscus.regular\nsame gifplayer-muybridge\n$"
# fail: "DIFFERENT"
rm -rf "$scratch-recode-ext" &&
    mkdir -p "$scratch-recode-ext" &&
    cd "$scratch-recode-ext" &&
    for gif in "$suite"/*.gif "$bench/harvesters_interlaced.gif" "$bench/hibiscus.regular.gif" "$bench/gifplayer-muybridge.gif"; do
        name=$(basename "$gif" .gif)
        "$gifrender" recode "$gif" "$name.gif" || exit 1
        "$gifrender" info "$gif" --extensions | sed 's/,"warnings":.*/}/' > original.json
        "$gifrender" info "$name.gif" --extensions | sed 's/,"warnings":.*/}/' > recoded.json
        cmp -s original.json recoded.json && echo "same $name" || echo "DIFFERENT $name"
    done
