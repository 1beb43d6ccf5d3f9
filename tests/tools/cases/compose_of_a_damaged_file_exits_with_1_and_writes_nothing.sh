#!/bin/sh
# pass: "^gifrender: [^\n]*/LICENSE: Invalid GIF signature\nexit=1\n$"
rm -rf "$scratch-nogif" && "$gifrender" compose "$suite/../LICENSE" "$scratch-nogif" 2>&1
echo exit=$?
test -e "$scratch-nogif" && echo written
