#!/usr/bin/env bash
# Renders every application icon from icon.svg; run it after changing the drawing and commit
# the results. Needs rsvg-convert (librsvg2-bin), convert (imagemagick), png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Renders icon.svg at each given size into $work and prints the file names.
render_set() {
  local size
  for size in "$@"; do
    rsvg-convert --width "$size" --height "$size" --output "$work/$size.png" icon.svg
    echo "$work/$size.png"
  done
}

rsvg-convert --width 32 --height 32 --output 32x32.png icon.svg
rsvg-convert --width 128 --height 128 --output 128x128.png icon.svg
rsvg-convert --width 256 --height 256 --output 128x128@2x.png icon.svg

mapfile -t ico < <(render_set 16 24 32 48 64 256)
# -strip leaves out time stamps, so an unchanged drawing gives unchanged bytes.
convert "${ico[@]}" -strip icon.ico

mapfile -t icns < <(render_set 16 32 48 128 256 512)
png2icns icon.icns "${icns[@]}" >/dev/null
