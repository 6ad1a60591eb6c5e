#!/usr/bin/env bash
# tovik-lbr on footprints whose pads repeat one number, measured with
# hyperfine: n/2 pads named "1@1" ... "1@<n/2>" and then n/2 pads named "1"
# (each of which must be renamed past all the others), for n = 10,000 and
# 100,000. Linear time means equal time per pad; the target is a ratio of
# at most 2 between the two.
# Usage: bench/lbr.sh [path/to/tovik-lbr]
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/tools/tovik-lbr/tovik-lbr}")
[ -x "$bin" ] || { echo "no executable at $bin" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for n in 10000 100000; do
  python3 - "$n" > "$work/pads-$n.kicad_mod" <<'PY'
import sys
half = int(sys.argv[1]) // 2
print('(footprint "Repeats" (layer "F.Cu")')
for i in range(1, half + 1):
    print(f'  (pad "1@{i}" smd rect (at {i % 100} {i // 100}) (size 0.5 0.5) (layers "F.Cu" "F.Paste" "F.Mask"))')
for i in range(half):
    print(f'  (pad "1" smd roundrect (at {i % 100} {-1 - i // 100}) (size 0.5 0.5) (layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))')
print(')')
PY
done

hyperfine -N --warmup 1 --runs 10 --export-json "$work/small.json" \
  "$bin generate --fp $work/pads-10000.kicad_mod --name R --output $work/small.lbr"
hyperfine -N --warmup 1 --runs 5 --export-json "$work/large.json" \
  "$bin generate --fp $work/pads-100000.kicad_mod --name R --output $work/large.lbr"
python3 - "$work/small.json" "$work/large.json" <<'PY'
import json, sys
small = json.load(open(sys.argv[1]))["results"][0]["median"] / 10000
large = json.load(open(sys.argv[2]))["results"][0]["median"] / 100000
print(f"median per pad: {small*1e6:.2f} µs at 10,000 pads, {large*1e6:.2f} µs at 100,000 pads, "
      f"ratio {large/small:.2f} (target <= 2)")
PY
