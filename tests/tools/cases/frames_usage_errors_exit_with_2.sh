#!/bin/sh
# pass: "^gifrender: frames takes FILE and OUTDIR \\[--dither\\] \\[--png\\]\ngifrender: see 'gifrender help frames'\nexit=2\ngifrender: unknown option \"--ditherr\"\n.*exit=2\n$"
"$gifrender" frames "$suite/animated_loop.gif" 2>&1
echo exit=$?
"$gifrender" frames "$suite/animated_loop.gif" "$scratch-usage" --ditherr 2>&1
echo exit=$?
test -e "$scratch-usage" && echo written
