#!/bin/sh
# A cut file loads with a warning; the recode says so, writes what was read, and succeeds.
# pass: "^gifrender: cut.gif: warning: Premature end of data\nexit=0\n{\"width\":100,\"height\":100,.*\"warnings\":\\[\\]}\n$"
rm -rf "$scratch-recode-cut" &&
    mkdir -p "$scratch-recode-cut" &&
    cd "$scratch-recode-cut" &&
    head -c 639 "$suite/static_nontransparent.gif" > cut.gif &&
    "$gifrender" recode cut.gif out.gif 2>&1
echo exit=$?
"$gifrender" info out.gif
