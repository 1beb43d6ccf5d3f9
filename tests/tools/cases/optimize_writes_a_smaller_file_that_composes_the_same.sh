#!/bin/sh
# pass: "^same demo over 808080\nsame demo over 10a0f0\n.*same static_transparent over 10a0f0\nthe demo is smaller\n$"
# fail: "DIFFERENT|LARGER"
rm -rf "$scratch-optimize" &&
    mkdir -p "$scratch-optimize" &&
    cd "$scratch-optimize" &&
    for gif in "$demo" "$suite"/*.gif; do
        name=$(basename "$gif" .gif)
        "$gifrender" optimize "$gif" "$name.gif" || exit 1
        "$gifrender" recode "$gif" recoded.gif || exit 1
        [ $(stat -c %s "$name.gif") -le $(stat -c %s recoded.gif) ] || echo "LARGER $name"
        for background in 808080 10a0f0; do
            rm -rf original optimized
            "$gifrender" compose "$gif" original --background $background >/dev/null && "$gifrender" compose "$name.gif" optimized --background $background >/dev/null && diff -r original optimized >/dev/null && echo "same $name over $background" || echo "DIFFERENT $name over $background"
        done
    done
[ $(stat -c %s demo.gif) -lt $(stat -c %s "$demo") ] && echo 'the demo is smaller'
