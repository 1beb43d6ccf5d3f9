#!/bin/sh
# pass: "^gifrender: recode takes IN and OUT\ngifrender: see 'gifrender help recode'\nexit=2\ngifrender: recode takes IN and OUT\n.*exit=2\ngifrender: unknown option \"--extension\"\n.*exit=2\n$"
"$gifrender" recode "$suite/animated_loop.gif" 2>&1
echo exit=$?
"$gifrender" recode a.gif b.gif c.gif 2>&1
echo exit=$?
"$gifrender" info "$suite/animated_loop.gif" --extension 2>&1
echo exit=$?
