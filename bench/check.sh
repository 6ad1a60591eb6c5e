#!/usr/bin/env bash
# Times `check` over a whole footprint library in one call (default: the
# Debian KiCad library, 12,504 files). Run under nice on a shared machine:
#   nice -n 10 bench/check.sh [library-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${TOVIK_BIN:-build/tovik-footprint}
library=${1:-/usr/share/kicad/footprints}
# check exits 1 when the library holds errors; hyperfine should time it anyway.
hyperfine --warmup 1 --runs 5 -i "$bin check --file $library"
