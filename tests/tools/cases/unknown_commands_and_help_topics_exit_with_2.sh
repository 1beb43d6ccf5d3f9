#!/bin/sh
# pass: "^gifrender: unknown command \"--frobnicate\"\ngifrender: see 'gifrender --help'\nexit=2\ngifrender: unknown command \"frobnicate\"\ngifrender: see 'gifrender --help'\nexit=2\ngifrender: no command given\ngifrender: see 'gifrender --help'\nexit=2\n$"
"$gifrender" --frobnicate 2>&1
echo exit=$?
"$gifrender" help frobnicate 2>&1
echo exit=$?
"$gifrender" 2>&1
echo exit=$?
