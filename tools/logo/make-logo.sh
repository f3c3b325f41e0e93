#!/usr/bin/env bash
# Draws the Orvalis logo (a shield holding an orbit, and the word mark) with ImageMagick.
# Usage: tools/logo/make-logo.sh [OUT.png]   (default: src/assets/images/mainlogo.png)
set -euo pipefail
out=${1:-"$(dirname "$0")/../../src/assets/images/mainlogo.png"}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The shield: a rounded top edge narrowing to a point, in the theme's deep purple.
convert -size 160x180 xc:none \
  -fill '#673AB7' -stroke '#4527A0' -strokewidth 6 \
  -draw "path 'M 80,8 C 110,22 132,26 150,26 L 150,80 C 150,128 120,156 80,174 C 40,156 10,128 10,80 L 10,26 C 28,26 50,22 80,8 Z'" \
  -fill none -stroke white -strokewidth 10 -draw "circle 80,88 80,52" \
  -stroke '#B39DDB' -strokewidth 6 -draw "ellipse 80,88 62,18 200,340" \
  -fill white -stroke none -draw "circle 132,74 132,64" \
  "$tmp/shield.png"

convert -size 430x180 xc:none -font DejaVu-Sans-Bold -pointsize 92 -fill '#4527A0' \
  -gravity west -annotate +8+4 'Orvalis' "$tmp/word.png"

convert "$tmp/shield.png" "$tmp/word.png" +append -trim +repage \
  -bordercolor none -border 8 -strip -depth 8 "$out"
echo "wrote $out"
