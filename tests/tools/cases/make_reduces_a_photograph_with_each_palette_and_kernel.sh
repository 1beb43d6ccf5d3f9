#!/bin/sh
# A photograph reduced to 16 colours with each kernel and palette: a 90x112 still image whose one frame has a
# table of at most 16 colours (2 for black and white).
# pass: "^({\"width\":90,\"height\":112,(1[0-6]|[2-9])\n)+{\"width\":90,\"height\":112,[0-9]+\n{\"width\":90,\"height\":112,(1[0-6]|[2-9])\n{\"width\":90,\"height\":112,2\n$"
rm -rf "$scratch-make-photo" &&
    mkdir -p "$scratch-make-photo" &&
    cd "$scratch-make-photo" &&
    for options in '--dither none' '--dither fs' '--dither jjn' '--dither stucki' '--dither burkes' '--dither sierra' '--dither stevenson-arce' '--dither shiau-fan --no-serpentine' '--dither bayer' '--dither blue-noise' '--palette web' '--palette grey' '--palette bw'; do
        "$gifrender" make out.gif "$photos/hat.png" --colors 16 $options || exit 1
        "$gifrender" info out.gif | grep -o '^{"width":90,"height":112,' | tr -d '\n'
        /usr/bin/convert out.gif -format '%k\n' info:
    done
