#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, then the ASan/UBSan
# build (both with the window and its tests), then the release build that the run command and
# the benchmarks use (built only: optimisation brings warnings of its own), then the format and
# lint checks.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset debug
cmake --build --preset debug
ctest --preset debug --output-on-failure

if [ "${KELVRA_SKIP_ASAN:-0}" != 1 ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan --output-on-failure
fi

if [ "${KELVRA_SKIP_RELEASE:-0}" != 1 ]; then
  cmake --preset release
  cmake --build --preset release
fi

bash scripts/lint.sh
