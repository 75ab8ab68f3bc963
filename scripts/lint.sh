#!/usr/bin/env bash
# clang-format and clang-tidy over our own sources; fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

bash scripts/check_layers.sh

[ -f build/debug/compile_commands.json ] || cmake --preset debug >/dev/null
mapfile -t units < <(git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp')
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy -p build/debug --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null
echo "lint: clean"
