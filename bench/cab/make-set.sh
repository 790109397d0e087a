#!/usr/bin/env bash
# Builds the benchmark's file set in $1: the Python 3.11 HTML documentation
# (Debian package python3.11-doc, about 67 MB of HTML, text sources, style
# sheets and scripts) and the GNOME wallpapers (gnome-backgrounds, about 32 MB
# of WebP and SVG pictures): about 100 MB of real web content. Files are
# copied under flat, unique names (folders joined with '_'), because a book
# stores its entries flat and every tool should store the same names.
set -euo pipefail
out="$1"
docs=/usr/share/doc/python3.11/html
pics=/usr/share/backgrounds/gnome
source "$(dirname "$0")/../require.sh"
bench_need_dir make-set "$docs" python3.11-doc
bench_need_dir make-set "$pics" gnome-backgrounds
rm -rf "$out"
mkdir -p "$out"
for src in "$docs" "$pics"; do
  (cd "$src" && find -L . -type f -print0) | while IFS= read -r -d '' f; do
    rel="${f#./}"
    prefix="$(basename "$src")"
    cp -L "$src/$rel" "$out/${prefix}_${rel//\//_}"
  done
done
du -sb "$out" | cut -f1
