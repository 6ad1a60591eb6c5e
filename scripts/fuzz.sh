#!/usr/bin/env bash
# Builds the fuzz targets (scripts/sanitize.sh's build) and runs each for a
# short time, one after the other:
#   scripts/fuzz.sh [target ...]      (default: every fuzz/*_fuzz.cc)
# FUZZ_SECONDS sets the time per target (default 20). Each target starts from
# its seeds in fuzz/seeds/<name>/ and from files of the repository (the
# real-footprint samples, the example library's JSON), and keeps what it
# finds new in build-sanitize/fuzz-corpus/<name>/. A crash, a sanitizer
# finding, a failed oracle or an input running past FUZZ_TIMEOUT seconds ends
# the script with a failure; the input is saved as
# build-sanitize/fuzz-findings/<name>-*.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${TOVIK_SANITIZE_BUILD_DIR:-build-sanitize}")
seconds=${FUZZ_SECONDS:-20}
timeout=${FUZZ_TIMEOUT:-25}

# Targets whose findings are still open run only when named: their oracle
# fails within seconds. None is open now.
open_findings=()
if (($#)); then
  targets=("$@")
else
  targets=()
  for src in fuzz/*_fuzz.cc; do
    name=$(basename "$src" .cc)
    [[ " ${open_findings[*]} " == *" $name "* ]] && echo "fuzz $name: skipped, findings open" >&2 && continue
    targets+=("$name")
  done
fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOVIK_FUZZ=ON -DTOVIK_BUILD_BENCH=OFF >&2
fi
cmake --build "$build_dir" -j2 --target "${targets[@]}" >&2
source scripts/sanitizer-env.sh

# The repository's files that make good starting points for a target, in
# the array `files`.
repo_seeds() {
  case $1 in
    render_fuzz) files=(tests/corpus/kicad5/* tests/corpus/kicad9/* examples/library/*/*.kicad_mod) ;;
    # Its past findings too, so that each run checks them again.
    text_ops_fuzz) files=(tests/corpus/kicad5/* tests/corpus/kicad9/* examples/library/*/*.kicad_mod fuzz/findings/text_ops-*) ;;
    placement_fuzz) files=(examples/library/*/*.extracted.json) ;;
    json_reader_fuzz) files=(examples/library/*/*.json) ;;
    lbr_fuzz) files=(tests/corpus/kicad5/* tests/corpus/kicad9/*) ;;
    *) files=() ;;
  esac
}

mkdir -p "$build_dir/fuzz-findings"
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  corpus="$build_dir/fuzz-corpus/$name"
  seeds="$build_dir/fuzz-seeds/$name"
  rm -rf "$seeds"
  mkdir -p "$corpus" "$seeds"
  [ -d "fuzz/seeds/$name" ] && cp fuzz/seeds/"$name"/* "$seeds"/
  repo_seeds "$target"
  # Named by their path: several folders hold files of the same name.
  for file in "${files[@]}"; do cp "$file" "$seeds/${file//\//_}"; done
  log="$build_dir/fuzz-findings/$name.log"
  echo "fuzz $target: ${seconds}s" >&2
  if ! "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 \
      -artifact_prefix="$build_dir/fuzz-findings/$name-" "$corpus" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz $target: FAILED (log: $log)" >&2
    exit 1
  fi
  # libFuzzer's last status line: executions, coverage (cov, ft), corpus.
  echo "fuzz $target: $(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -n 1)" >&2
done
echo "fuzz: ${#targets[@]} targets passed" >&2
