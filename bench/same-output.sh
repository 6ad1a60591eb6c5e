#!/usr/bin/env bash
# Shows that two builds draw the same bytes: both binaries render, preview and
# embed every footprint of Debian's KiCad library, of tests/corpus (KiCad 5
# and 9 samples) and of a few synthetic large footprints made here, with the
# folder batch, and every output is compared with `diff -r`. Meant for speed
# work, where a change must never show in the output.
# Usage: bench/same-output.sh OLD-BINARY NEW-BINARY
# TOVIK_FOOTPRINT_DIR overrides the library; KEEP=dir keeps the outputs there.
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -eq 2 ] || { echo "usage: $0 OLD-BINARY NEW-BINARY" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
lib=${TOVIK_FOOTPRINT_DIR:-/usr/share/kicad/footprints}
work=${KEEP:-$(mktemp -d)}
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"

# Large footprints with many numbers of every form: the synthetic ones of
# bench/render_bench, old-style arcs included, and odd decimals.
python3 - "$work/in/synthetic.pretty" <<'EOF'
import os, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def footprint(size, odd):
    parts = ['(footprint "Synthetic" (version 20211014) (layer "F.Cu")\n']
    n, i = len(parts[0]), 0
    while n < size:
        if odd:
            x = "%.*f" % (i % 7, (i * 7919 % 100003) / 997.0 - 50)
            y = "%g" % ((i * 104729 % 1000) * 1e-3 - 0.5)
        else:
            x, y = "%f" % (i % 200 * 0.65), "%f" % (i // 200 * 0.65)
        block = (f'  (pad "{i + 1}" smd roundrect (at {x} {y} {i % 360}) (size 0.6 0.35) '
                 f'(layers "F.Cu" "F.Paste" "F.Mask") (roundrect_rratio 0.25))\n'
                 f'  (fp_line (start {x} {y}) (end {y} {x}) (stroke (width 0.12) (type solid)) (layer "F.SilkS"))\n'
                 f'  (fp_arc (start {x} {y}) (end {y} {x}) (angle {i % 720 - 360}.5) (layer F.Fab) (width 0.1))\n'
                 f'  (fp_circle (center {x} {y}) (end {y} {y}) (stroke (width 0.1) (type solid)) (fill none) (layer "F.Fab"))\n')
        parts.append(block)
        n += len(block)
        i += 1
    return "".join(parts) + ")\n"
for name, size, odd in [("grid-1MB", 1 << 20, False), ("odd-1MB", 1 << 20, True),
                        ("odd-64KB", 1 << 16, True)]:
    with open(os.path.join(out, name + ".kicad_mod"), "w") as f:
        f.write(footprint(size, odd))
EOF

inputs=("$lib" tests/corpus/kicad5 tests/corpus/kicad9 "$work/in")
total=0
for input in "${inputs[@]}"; do
  [ -d "$input" ] || { echo "missing input folder $input" >&2; exit 1; }
  count=$(find "$input" -name '*.kicad_mod' -type f | wc -l)
  total=$((total + count))
  for command in render preview embed; do
    name=$(basename "$input")-$command
    for side in old new; do
      bin=$old; [ $side = new ] && bin=$new
      # A failed file is an output too (its message): both must fail alike.
      "$bin" "$command" --file "$input" --out "$work/$side/$name" \
        >"$work/$side-$name.stdout" 2>"$work/$side-$name.stderr" || true
      sed -E 's/ in [0-9.]+ s \([0-9]+\/s\)//' "$work/$side-$name.stderr" >"$work/$side-$name.msg"
    done
    diff -q "$work/old-$name.msg" "$work/new-$name.msg" >/dev/null ||
      { echo "different messages: $name" >&2; diff "$work/old-$name.msg" "$work/new-$name.msg" | head >&2; exit 1; }
    echo "$name: $count inputs, $(find "$work/new/$name" -type f | wc -l) outputs"
  done
done
if ! diff -r -q "$work/old" "$work/new" >"$work/differences"; then
  echo "DIFFERENT: $(wc -l <"$work/differences") files" >&2
  head -20 "$work/differences" >&2
  exit 1
fi
echo "same: $(find "$work/new" -type f | wc -l) output files of $total footprints x 3 commands"
