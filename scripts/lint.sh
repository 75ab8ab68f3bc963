#!/usr/bin/env bash
# clang-format and clang-tidy over our own sources; fails on any finding. clang-tidy reads the
# compile commands of a built tree (the window tests include the files moc generates): the one
# given, else build/release or build/debug, whichever is there.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-}
if [ -z "$build" ]; then
  for candidate in build/release build/debug; do
    if [ -f "$candidate/compile_commands.json" ]; then
      build=$candidate
      break
    fi
  done
fi
if [ -z "$build" ]; then
  echo "lint: build the tests first (cmake --preset release && cmake --build --preset release)" >&2
  exit 2
fi

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

bash scripts/check_layers.sh

mapfile -t units < <(git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp')
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null
echo "lint: clean"
