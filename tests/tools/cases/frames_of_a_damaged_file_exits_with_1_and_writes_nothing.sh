#!/bin/sh
# pass: "^gifrender: [^\n]*/LICENSE: Invalid GIF signature\nexit=1\n$"
rm -rf "$scratch-bad" && "$gifrender" frames "$suite/../LICENSE" "$scratch-bad" 2>&1
echo exit=$?
test -e "$scratch-bad" && echo written
