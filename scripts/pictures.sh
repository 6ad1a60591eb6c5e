#!/usr/bin/env bash
# Draws the footprints of tests/pictures/list.txt as PNG pictures in
# build/pictures, for a person to look at: the full drawing (paste dots
# shown) taken from each footprint's embed page, converted by rsvg-convert.
# Usage: scripts/pictures.sh [path/to/tovik-footprint]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/tovik-footprint}")
lib=${TOVIK_FOOTPRINT_DIR:-/usr/share/kicad/footprints}
out=build/pictures
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r entry; do
  case $entry in ''|'#'*) continue ;; esac
  case $entry in
    lib/*) file=$lib/${entry#lib/} ;;
    corpus/*) file=tests/corpus/${entry#corpus/} ;;
    *) file=tests/$entry ;;
  esac
  if [ ! -f "$file" ]; then
    echo "missing: $file" >&2
    continue
  fi
  name=$(basename "$file" .kicad_mod)
  name=${name#*__}
  "$bin" embed --file "$file" --out "$work/$name.html" >/dev/null
  # The page holds the drawing as one line; show the paste dots in it.
  python3 - "$work/$name.html" "$work/$name.svg" <<'PY'
import re, sys
page = open(sys.argv[1], encoding="utf-8").read()
svg = re.search(r"<svg xmlns.*?</svg>(?=</div>)", page, re.S).group(0)
open(sys.argv[2], "w", encoding="utf-8").write(svg)
PY
  rsvg-convert --width 900 --background-color '#0d1117' "$work/$name.svg" -o "$out/$name.png"
  echo "$out/$name.png"
done < tests/pictures/list.txt
