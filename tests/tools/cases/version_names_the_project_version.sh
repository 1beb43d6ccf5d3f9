#!/bin/sh
# pass: "^gifrender ${PROJECT_VERSION}\n$"
"$gifrender" --version
