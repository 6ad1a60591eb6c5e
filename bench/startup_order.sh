#!/usr/bin/env bash
# Writes bench/startup_order.txt: the functions that a run of each file
# command executes, then the variables it reads or writes, for the linker to
# place side by side (CMakeLists.txt). A short run then touches a few hundred
# kilobytes of code instead of pages spread over the whole executable, and a
# few pages of variables instead of pages spread over the C and C++
# libraries' data; each page touched costs a fault, and each page of
# variables written is memory the kernel must find and clear.
# Both are grouped by the first command of the list below that uses them,
# so that each command's own code follows what the ones before it share
# (render, the one run most often one file at a time, comes first); within a
# group, what more commands use comes first, and variables smallest first,
# so that a large table of which a run uses a little does not push the
# others apart. Each string function of the C library comes with all its
# CPU variants beside it, since valgrind's CPU picks other ones than the
# machine that runs the tool.
# Run it again after large changes; a stale list only costs some faults.
# Usage: bench/startup_order.sh [path/to/tovik-footprint]   (needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/tovik-footprint}")
[ -x "$bin" ] || { echo "no executable at $bin" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 bench/pads_json.py "$work/pads.json"
"$bin" create --file "$work/pads.json" --out "$work" >/dev/null
mod=$work/SOIC-20.kicad_mod
extracted=$(ls examples/library/*/*-footprint.extracted.json | head -1)

runs=(
  "render --file $mod --out $work/t.svg"
  "create --file $work/pads.json --out $work/again"
  "preview --file $mod --out $work"
  "embed --file $mod --out $work/e.html"
  "placement --file $work/pads.json"
  "render-vornel --file $extracted --out $work/v.svg"
)
# Lackey writes a line for each instruction run ("I") and each access to
# memory ("L", "S", "M"), with its address.
for i in "${!runs[@]}"; do
  # shellcheck disable=SC2086  # each run is a command line
  valgrind --tool=lackey --trace-mem=yes --log-file="$work/run.$i" "$bin" ${runs[$i]} >/dev/null 2>&1
done

nm -S "$bin" >"$work/symbols"
python3 - "$work" >bench/startup_order.txt <<'EOF'
import bisect, collections, glob, re, sys
work = sys.argv[1]
symbols = []  # (address, size, is code, name) of every symbol with a size
for line in open(f"{work}/symbols"):
    if len(line.split()) != 4:
        continue
    address, size, kind, name = line.split()
    symbols.append((int(address, 16), int(size, 16), kind in "tTwW", name, kind))
symbols.sort()
starts = [s[0] for s in symbols]

def symbol_at(address):
    i = bisect.bisect_right(starts, address) - 1
    while i >= 0 and address - starts[i] < 1 << 20:  # symbols may nest
        if address < starts[i] + symbols[i][1]:
            return symbols[i]
        i -= 1
    return None

runs = collections.Counter()
first_run = {}
used_symbol = {}
for run in range(len(glob.glob(f"{work}/run.*"))):
    names = set()
    for line in open(f"{work}/run.{run}"):
        m = re.match(r" ?[ILSM] +([0-9a-f]+),", line)
        symbol = m and symbol_at(int(m.group(1), 16))
        if symbol:
            names.add(symbol[3])
            used_symbol[symbol[3]] = symbol
    runs.update(names)
    for name in names:
        first_run.setdefault(name, run)
functions = sorted((n for n in runs if used_symbol[n][2]), key=lambda n: (first_run[n], -runs[n], n))
variables = sorted((n for n in runs if not used_symbol[n][2]),
                   key=lambda n: (first_run[n], -runs[n], used_symbol[n][1], n))
# The C library's resolvers of CPU variants (IFUNC) all run at start-up,
# one after another, whatever the command: side by side they share two or
# three pages instead of each lying among its variants on a page of its own.
resolvers = sorted({s[3] for s in symbols if s[4] == "i"})
for name in resolvers:
    print(name)
all_names = [s[3] for s in symbols]
seen = set(resolvers)
for name in functions + variables:
    m = re.match(r"(__(?:mem|str|stp|wmem|wcs|raw)[a-z]*_)", name)
    family = sorted(n for n in all_names if n.startswith(m.group(1))) if m else []
    for each in [name] + family:
        if each not in seen:
            seen.add(each)
            print(each)
EOF
echo "bench/startup_order.txt: $(wc -l <bench/startup_order.txt) functions and variables" >&2
