#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, then the ASan/UBSan
# build (both with the window and its tests, and replays of the fuzz corpora), then the
# ThreadSanitizer build of the tests whose code crosses threads (the state and widget tests),
# then the release build that the run command and the benchmarks use (built only: optimisation
# brings warnings of its own) and its Debian package, installed and removed again, then the
# format and lint checks.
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

if [ "${KELVRA_SKIP_TSAN:-0}" != 1 ]; then
  cmake --preset tsan
  cmake --build --preset tsan
  # This toolchain's ThreadSanitizer cannot map its memory on kernels with wider address
  # randomisation (vm.mmap_rnd_bits above 28): run without randomisation where that is allowed.
  no_aslr=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
  fi
  "${no_aslr[@]}" ctest --preset tsan --output-on-failure
fi

if [ "${KELVRA_SKIP_RELEASE:-0}" != 1 ]; then
  cmake --preset release
  cmake --build --preset release
  # The Debian package of that build, installed, run as an ordinary user and removed.
  if [ "${KELVRA_SKIP_PACKAGE:-0}" != 1 ]; then
    bash scripts/package-check.sh build/release
  fi
fi

bash scripts/lint.sh
