#!/bin/sh
# pass: "^gifrender: Cannot open file \"/nonexistent/test.gif\". No such file or directory\nexit=1\n$"
"$gifrender" info /nonexistent/test.gif 2>&1
echo exit=$?
