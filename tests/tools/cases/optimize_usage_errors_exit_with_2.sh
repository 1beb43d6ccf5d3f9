#!/bin/sh
# pass: "^gifrender: optimize takes IN and OUT\ngifrender: see 'gifrender help optimize'\nexit=2\ngifrender: optimize takes IN and OUT\n.*exit=2\n$"
"$gifrender" optimize "$suite/animated_loop.gif" 2>&1
echo exit=$?
"$gifrender" optimize a.gif b.gif c.gif 2>&1
echo exit=$?
