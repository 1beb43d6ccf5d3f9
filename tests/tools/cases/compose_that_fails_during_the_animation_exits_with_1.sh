#!/bin/sh
# A directory in the way of frame-1.ppm: the write fails inside the painter's run, which ends; the error
# comes back through the application's error handler and the command fails with it.
# pass: "^0 100 1\ngifrender: Cannot write \"[^\"]*-blocked/frame-1.ppm\"\nexit=1\n$"
rm -rf "$scratch-blocked" &&
    mkdir -p "$scratch-blocked/frame-1.ppm" &&
    "$gifrender" compose "$suite/animated_loop.gif" "$scratch-blocked" 2>&1
echo exit=$?
