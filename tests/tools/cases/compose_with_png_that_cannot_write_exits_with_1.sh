#!/bin/sh
# A directory in the way of frame-1.png: the PNG cannot be made and the command fails with the system's reason.
# pass: "^0 100 1\ngifrender: Cannot create file \"[^\"]*-png-blocked/frame-1.png\". Is a directory\nexit=1\n$"
rm -rf "$scratch-png-blocked" &&
    mkdir -p "$scratch-png-blocked/frame-1.png" &&
    "$gifrender" compose "$suite/animated_loop.gif" "$scratch-png-blocked" --png 2>&1
echo exit=$?
