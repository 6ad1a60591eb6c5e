#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests (ctest),
# the same again under AddressSanitizer and UndefinedBehaviorSanitizer with
# every fuzz target for a short time, the black-box tests of the executable
# and the browser tests (node --test). TOVIK_SKIP_SANITIZE=1 leaves out the
# sanitizer build and the fuzzing, for a quicker run by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build_dir=$(realpath "${TOVIK_BUILD_DIR:-build}")
export TOVIK_BIN="$build_dir/tovik-footprint"
export TOVIK_BINARY_DIR="$build_dir"
export TOVIK_SOURCE_DIR="$PWD"
# Servers started by the tests listen on the loopback address only.
export TOVIK_LISTEN_ADDRESS=127.0.0.1
(cd "$build_dir" && ctest --output-on-failure -j2)
if [ "${TOVIK_SKIP_SANITIZE:-0}" != 1 ]; then
  scripts/sanitize.sh
  scripts/fuzz.sh
fi
node --test --test-concurrency=1 tests/cli/ tests/browser/
