#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build (the one the run
# command, the package and the benchmarks use) with its tests and its Debian package, installed
# and removed again; then the ASan/UBSan build (a debug build: both builds also replay the fuzz
# corpora); then the ThreadSanitizer build of the tests whose code crosses threads (the state and
# widget tests); then the format and lint checks over the release build's compile commands.
# Tests run two at a time: each works in folders of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

cmake --preset release
cmake --build --preset release
ctest --preset release --output-on-failure --parallel "$jobs"
# The Debian package of that build, installed, run as an ordinary user and removed.
if [ "${KELVRA_SKIP_PACKAGE:-0}" != 1 ]; then
  bash scripts/package-check.sh build/release
fi

if [ "${KELVRA_SKIP_ASAN:-0}" != 1 ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan --output-on-failure --parallel "$jobs"
fi

if [ "${KELVRA_SKIP_TSAN:-0}" != 1 ]; then
  cmake --preset tsan
  cmake --build --preset tsan
  # This toolchain's ThreadSanitizer cannot map its memory on kernels with wider address
  # randomisation (vm.mmap_rnd_bits above 28): run without randomisation where that is allowed.
  no_aslr=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
  fi
  "${no_aslr[@]}" ctest --preset tsan --output-on-failure --parallel "$jobs"
fi

bash scripts/lint.sh build/release
