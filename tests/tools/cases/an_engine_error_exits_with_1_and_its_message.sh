#!/bin/sh
# pass: "^gifrender: [^\n]*/LICENSE: Invalid GIF signature\nexit=1\n$"
"$gifrender" info "$suite/../LICENSE" 2>&1
echo exit=$?
