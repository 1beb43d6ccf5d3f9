#!/bin/sh
# A cut file loads with a warning; the optimisation says so, works on what was read, and succeeds.
# pass: "^gifrender: cut.gif: warning: Premature end of data\nexit=0\n{\"width\":100,\"height\":100,.*\"warnings\":\\[\\]}\n$"
rm -rf "$scratch-optimize-cut" &&
    mkdir -p "$scratch-optimize-cut" &&
    cd "$scratch-optimize-cut" &&
    head -c 639 "$suite/static_nontransparent.gif" > cut.gif &&
    "$gifrender" optimize cut.gif out.gif 2>&1
echo exit=$?
"$gifrender" info out.gif
