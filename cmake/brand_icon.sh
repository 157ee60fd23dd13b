#!/usr/bin/env bash
# Makes the brand icon's two forms in OUTPUT: app.ico (Windows: the given
# .ico, or the PNG at 256, 128, 64, 48, 32 and 16 pixels) and app_icon.png
# (Linux: the given PNG, or the .ico's largest image).
# Usage: brand_icon.sh ICON OUTPUT
set -euo pipefail
icon=$1
out=$2
mkdir -p "$out"
case "${icon,,}" in
  *.ico)
    cp "$icon" "$out/app.ico"
    largest=$(identify -format '%p %w\n' "$icon" | sort -k2 -n | tail -n1 | cut -d' ' -f1)
    convert "$icon[$largest]" "png32:$out/app_icon.png"
    ;;
  *.png)
    cp "$icon" "$out/app_icon.png"
    # Square first (centred on a transparent canvas), then every size.
    read -r width height < <(identify -format '%w %h\n' "$icon" | head -n1)
    side=$((width > height ? width : height))
    convert "$icon" -background none -gravity center -extent "${side}x${side}" \
      -define icon:auto-resize=256,128,64,48,32,16 "$out/app.ico"
    ;;
  *) echo "brand_icon.sh: not an .ico or .png: $icon" >&2; exit 1 ;;
esac
