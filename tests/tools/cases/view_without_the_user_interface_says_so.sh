#!/bin/sh
# Only builds without the user interface have no viewer.
# needs: NOT TARVO_BUILD_APP
# pass: "^gifrender: this build has no viewer \\(built without the user interface\\)\nexit=1\n$"
"$gifrender" view "$suite/animated_loop.gif" 2>&1
echo exit=$?
