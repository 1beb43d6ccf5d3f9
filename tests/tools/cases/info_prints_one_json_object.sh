#!/bin/sh
# pass: "^{\"width\":100,\"height\":100,\"loops\":0,\"frames\":\\[{\"left\":0,\"top\":0,\"width\":100,\"height\":100,\"interlaced\":false,\"localColors\":0,\"disposal\":1,\"delay\":100,\"transparentIndex\":1},{\"left\":10,\"top\":10,\"width\":30,\"height\":30,\"interlaced\":false,\"localColors\":2,\"disposal\":2,\"delay\":100,\"transparentIndex\":null},"
"$gifrender" info "$suite/animated_transparent_loop.gif"
