#!/bin/sh
# What cannot be made fails with the reason and leaves no OUT: a missing picture, a file that is no picture,
# pictures of two sizes; a bad command line exits with 2.
# pass: "^gifrender: Cannot open file \"[^\"]*missing.png\". No such file or directory\nexit=1\ngifrender: [^\n]*LICENSE: Unknown picture format\nexit=1\ngifrender: Pictures of an animation must all have the same size\nexit=1\ngifrender: --colors needs 2 to 256\n.*exit=2\ngifrender: --dither needs bayer\\|blue-noise\\|burkes\\|fs\\|jjn\\|none\\|shiau-fan\\|sierra\\|stevenson-arce\\|stucki, not \"floyd\"\n.*exit=2\ngifrender: make takes OUT and at least one FRAME\n.*exit=2\none.ppm\ntwo.ppm\n$"
rm -rf "$scratch-make-bad" &&
    mkdir -p "$scratch-make-bad" &&
    cd "$scratch-make-bad" &&
    printf 'P6\n1 1\n255\n\0\0\0' > one.ppm &&
    printf 'P6\n2 1\n255\n\0\0\0\0\0\0' > two.ppm &&
    "$gifrender" make out.gif one.ppm missing.png 2>&1
echo exit=$?
"$gifrender" make out.gif one.ppm "$suite/../LICENSE" 2>&1
echo exit=$?
"$gifrender" make out.gif one.ppm two.ppm 2>&1
echo exit=$?
"$gifrender" make out.gif one.ppm --colors 257 2>&1
echo exit=$?
"$gifrender" make out.gif one.ppm --dither floyd 2>&1
echo exit=$?
"$gifrender" make out.gif 2>&1
echo exit=$?
ls
