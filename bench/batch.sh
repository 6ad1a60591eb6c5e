#!/usr/bin/env bash
# Whole libraries and short runs, measured with hyperfine:
#  1. the start of one `render` of a typical footprint against a static
#     do-nothing program built here (the floor of any process start; the
#     target is at most 1.3 times its median);
#  2. `render` of the whole KiCad library folder in one call: median wall
#     time (target under 2 s on 2 cores) and peak resident memory (target
#     under 64 MiB).
# With BEFORE=path/to/an/older/tovik-footprint, each measurement also runs
# that binary, interleaved with this one (the load of a shared machine
# drifts), and the library is rendered by it one process per file, two at a
# time, as it had to be before folders were taken.
# Usage: [BEFORE=old-binary] [ROUNDS=3] bench/batch.sh [path/to/tovik-footprint]
# TOVIK_FOOTPRINT_DIR overrides the library (Debian's kicad-footprints).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/tovik-footprint}")
before=${BEFORE:+$(realpath "$BEFORE")}
rounds=${ROUNDS:-3}
lib=${TOVIK_FOOTPRINT_DIR:-/usr/share/kicad/footprints}
typical=$lib/Package_SO.pretty/SOIC-8_3.9x4.9mm_P1.27mm.kicad_mod
[ -x "$bin" ] || { echo "no executable at $bin" >&2; exit 1; }
[ -f "$typical" ] || { echo "KiCad library not found under $lib" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo 'int main(void) { return 0; }' > "$work/floor.c"
cc -O2 -static -o "$work/floor" "$work/floor.c"

median() { python3 -c 'import statistics,sys; print(statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }

echo "== one render against a static do-nothing program, $rounds rounds"
commands=("$work/floor" "$bin render --file $typical --out $work/after.svg")
[ -n "$before" ] && commands+=("$before render --file $typical --out $work/before.svg")
commands+=("$work/floor")
for round in $(seq "$rounds"); do
  hyperfine -N --warmup 20 --runs 300 --export-json "$work/start-$round.json" "${commands[@]}" >/dev/null
done
python3 - "$work" "$rounds" "${before:+yes}" <<'EOF'
import json, statistics, sys
work, rounds, has_before = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "yes"
rows = [[x["median"] for x in json.load(open(f"{work}/start-{r}.json"))["results"]] for r in range(1, rounds + 1)]
floor = statistics.median((r[0] + r[-1]) / 2 for r in rows)
after = statistics.median(r[1] for r in rows)
print(f"static floor {floor*1e3:.3f} ms; render {after*1e3:.3f} ms = {after/floor:.2f} x floor (target <= 1.3)")
if has_before:
    old = statistics.median(r[2] for r in rows)
    print(f"before: render {old*1e3:.3f} ms = {old/floor:.2f} x floor")
EOF

count=$(find "$lib" -name '*.kicad_mod' | wc -l)
echo "== whole library ($count footprints) in one call, $rounds rounds"
times=() rss=() old_times=()
(cd "$lib" && find . -type d) | (cd "$work" && mkdir -p old && cd old && xargs mkdir -p)
for round in $(seq "$rounds"); do
  rm -rf "$work/out"
  /usr/bin/time -f '%e %M' -o "$work/time" "$bin" render --file "$lib" --out "$work/out" >/dev/null 2>"$work/err"
  read -r seconds kb < "$work/time"
  times+=("$seconds") rss+=("$kb")
  if [ -n "$before" ]; then
    start=$(date +%s.%N)
    (cd "$lib" && find . -name '*.kicad_mod' -print0 |
      xargs -0 -P2 -I{} "$before" render --file {} --out "$work/old/{}.svg" >/dev/null)
    old_times+=("$(python3 -c "import time; print(time.time() - $start)")")
  fi
done
tail -1 "$work/err"
echo "median wall $(median "${times[@]}") s (target < 2), peak RSS median $(( $(median "${rss[@]}" | cut -d. -f1) / 1024 )) MiB (target < 64)"
[ -n "$before" ] && echo "before, one process per file, two at a time: median wall $(median "${old_times[@]}") s"
exit 0
