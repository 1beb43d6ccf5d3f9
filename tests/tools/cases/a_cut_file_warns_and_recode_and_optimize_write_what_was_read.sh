#!/bin/sh
# A cut file loads with a warning; recode and optimize each say so, write what was read, and succeed.
# pass: "^recode\ngifrender: cut.gif: warning: Premature end of data\nexit=0\n{\"width\":100,\"height\":100,[^\n]*\"warnings\":\\[\\]}\noptimize\ngifrender: cut.gif: warning: Premature end of data\nexit=0\n{\"width\":100,\"height\":100,[^\n]*\"warnings\":\\[\\]}\n$"
rm -rf "$scratch-cut" &&
    mkdir -p "$scratch-cut" &&
    cd "$scratch-cut" &&
    head -c 639 "$suite/static_nontransparent.gif" > cut.gif || exit 1
for command in recode optimize; do
    echo $command
    "$gifrender" $command cut.gif out-$command.gif 2>&1
    echo exit=$?
    "$gifrender" info out-$command.gif
done
