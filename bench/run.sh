#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark; figures go to stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
for b in build/release/bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "${KELVRA_BENCH_DIR:-/var/tmp/kelvra-bench}/$(basename "$b")"
done
