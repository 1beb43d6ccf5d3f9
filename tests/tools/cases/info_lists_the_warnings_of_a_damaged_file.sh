#!/bin/sh
# pass: "\"warnings\":\\[\"Premature end of data\"\\]}"
head -c 639 "$suite/static_nontransparent.gif" > "$scratch-cut.gif" &&
    "$gifrender" info "$scratch-cut.gif"
