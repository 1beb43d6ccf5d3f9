#!/bin/sh
# pass: "unknown command \"frobnicate\".*exit=2\n.*--repeat needs a whole number.*exit=2\n$"
"$gifrender" frobnicate x 2>&1
echo exit=$?
"$gifrender" bench x --repeat many 2>&1
echo exit=$?
