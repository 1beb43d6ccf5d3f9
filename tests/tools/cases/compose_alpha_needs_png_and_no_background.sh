#!/bin/sh
# pass: "^gifrender: --alpha needs --png\n.*exit=2\ngifrender: --alpha and --background exclude each other\n.*exit=2\n$"
"$gifrender" compose "$suite/animated_loop.gif" "$scratch-usage" --alpha 2>&1
echo exit=$?
"$gifrender" compose "$suite/animated_loop.gif" "$scratch-usage" --png --alpha --background 102030 2>&1
echo exit=$?
test -e "$scratch-usage" && echo written
