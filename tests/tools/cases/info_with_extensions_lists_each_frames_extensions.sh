#!/bin/sh
# Frame 0 has its graphic control and then the looping extension; every other frame only its graphic control.
# pass: "^{\"width\":100,\"height\":100,\"loops\":0,\"frames\":\\[{\"left\":0,\"top\":0,\"width\":100,\"height\":100,\"interlaced\":false,\"localColors\":0,\"disposal\":1,\"delay\":100,\"transparentIndex\":1,\"extensions\":\\[{\"kind\":\"graphic control\",\"size\":8},{\"kind\":\"looping\",\"size\":19}\\]},{\"left\":10,\"top\":10,\"width\":30,\"height\":30,\"interlaced\":false,\"localColors\":2,\"disposal\":2,\"delay\":100,\"transparentIndex\":null,\"extensions\":\\[{\"kind\":\"graphic control\",\"size\":8}\\]},"
"$gifrender" info "$suite/animated_transparent_loop.gif" --extensions
