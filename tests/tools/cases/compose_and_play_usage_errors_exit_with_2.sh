#!/bin/sh
# pass: "^gifrender: compose takes FILE and OUTDIR \\[--background RRGGBB\\] \\[--flags HEX\\] \\[--passes N\\] \\[--png \\[--alpha\\]\\]\ngifrender: see 'gifrender help compose'\nexit=2\ngifrender: --background needs RRGGBB, not \"12345\"\n.*exit=2\ngifrender: --flags needs a hexadecimal number, not \"zz\"\n.*exit=2\ngifrender: --passes needs at least 1\n.*exit=2\ngifrender: --frames needs at least 1\n.*exit=2\ngifrender: play takes FILE \\[--frames N\\] \\[--delay-unit MS\\]\n.*exit=2\n$"
"$gifrender" compose "$suite/animated_loop.gif" 2>&1
echo exit=$?
"$gifrender" compose "$suite/animated_loop.gif" "$scratch-usage" --background 12345 2>&1
echo exit=$?
"$gifrender" compose "$suite/animated_loop.gif" "$scratch-usage" --flags zz 2>&1
echo exit=$?
"$gifrender" compose "$suite/animated_loop.gif" "$scratch-usage" --passes 0 2>&1
echo exit=$?
"$gifrender" play "$suite/animated_loop.gif" --frames 0 2>&1
echo exit=$?
"$gifrender" play 2>&1
echo exit=$?
test -e "$scratch-usage" && echo written
