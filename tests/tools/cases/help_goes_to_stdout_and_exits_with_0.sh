#!/bin/sh
# The command line's conventions: help to stdout with exit 0, the version, every failure line named.
# pass: "^usage: gifrender COMMAND ARGUMENTS...\n0\nusage: gifrender COMMAND ARGUMENTS...\n0\nusage: gifrender COMMAND ARGUMENTS...\n0\nusage: gifrender compose FILE OUTDIR \\[--background RRGGBB\\] \\[--flags HEX\\] \\[--passes N\\] \\[--png \\[--alpha\\]\\]\n\nevery picture[^\n]*\n\n  --background RRGGBB [^\n]*default 808080\\)\n.*\nexit=0\nusage: gifrender optimize IN OUT\n\n[^\n]*\nexit=0\n$"
for a in --help -h help; do
    "$gifrender" $a 2>/dev/null | sed -n 1p
    "$gifrender" $a 2>&1 >/dev/null | wc -c
done
"$gifrender" help compose
echo exit=$?
"$gifrender" optimize --help
echo exit=$?
