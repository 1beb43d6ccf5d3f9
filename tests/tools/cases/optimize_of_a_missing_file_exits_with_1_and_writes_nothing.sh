#!/bin/sh
# pass: "^gifrender: Cannot open file \"/nonexistent/in.gif\". No such file or directory\nexit=1\n$"
rm -rf "$scratch-optimize-missing" &&
    mkdir -p "$scratch-optimize-missing" &&
    "$gifrender" optimize /nonexistent/in.gif "$scratch-optimize-missing/out.gif" 2>&1
echo exit=$?
ls "$scratch-optimize-missing"
