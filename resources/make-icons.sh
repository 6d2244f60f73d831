#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the program icon to the PNG sizes the windows and the desktop use.
# Needs rsvg-convert (librsvg2-bin). Run from anywhere; writes into resources/icons/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/icons"
for size in 16 32 48 256; do
    rsvg-convert -w "$size" -h "$size" -o "$here/icons/zoraki-j-$size.png" "$here/zoraki-j.svg"
done
