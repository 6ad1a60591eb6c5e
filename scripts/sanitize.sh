#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ (the fuzz targets of fuzz/
# included) and runs every unit test there. Any sanitizer finding fails its
# test, and so this script.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${TOVIK_SANITIZE_BUILD_DIR:-build-sanitize}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOVIK_FUZZ=ON -DTOVIK_BUILD_BENCH=OFF >&2
fi
cmake --build "$build_dir" -j2 >&2
source scripts/sanitizer-env.sh
export TOVIK_SOURCE_DIR="$PWD"
export TOVIK_BINARY_DIR
TOVIK_BINARY_DIR=$(realpath "$build_dir")
export TOVIK_LISTEN_ADDRESS=127.0.0.1
# The scans of whole installed libraries (hundreds to thousands of
# footprints) take many minutes under the sanitizers; the plain build runs
# them, and here the fuzz targets feed the same code.
export GTEST_FILTER=${GTEST_FILTER:--CorpusTest.DebianLibrary:Corpus.KiCadLibrary:RoundTrip.EveryPadOfTheSamplesComesBackAsWritten}
(cd "$build_dir" && ctest --output-on-failure -j2)
