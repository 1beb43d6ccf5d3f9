#!/bin/sh
# pass: "^[^\n]*animated_loop.gif: 100 x 100, 4 frames, loops for ever, 4.00 s a pass \\(4.80 s in the engine's painters, 12 ms a hundredth\\)\nglobal colours: 32, background index 0\nframe 0: 100 x 100 at 0,0, 1.00 s, keep\nframe 1: 30 x 30 at 10,10, 1.00 s, keep, 2 local colours\n.*frame 3: 30 x 30 at 60,60, 1.00 s, keep, 2 local colours\n$"
"$gifrender" info "$suite/animated_loop.gif" --text
