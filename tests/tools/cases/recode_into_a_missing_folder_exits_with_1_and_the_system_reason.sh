#!/bin/sh
# pass: "^gifrender: Cannot create file \"/nonexistent/folder/out.gif\". No such file or directory\nexit=1\n$"
"$gifrender" recode "$suite/animated_loop.gif" /nonexistent/folder/out.gif 2>&1
echo exit=$?
