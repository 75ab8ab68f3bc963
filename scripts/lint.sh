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

# clang-tidy checks a source once for each of its compile commands: one compiled into several
# targets (the fuzz replay main) is checked once, with its first.
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" <<'PY'
import json, os, sys
seen, first = set(), []
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path not in seen:
        seen.add(path)
        first.append(entry)
json.dump(first, open(sys.argv[2], "w"))
with open(os.path.join(os.path.dirname(sys.argv[2]), "files"), "w") as listed:
    listed.writelines(path + "\n" for path in sorted(seen))
PY

# One unit a call, the costliest first, so that the workers finish together: the units built on
# Qt (its headers make them the slowest), then by size.
mapfile -t units < <(
  git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' | while read -r unit; do
    # A unit only another platform compiles (SHA-1 through Windows' CNG) has no compile command here.
    if ! grep -qxF "$PWD/$unit" "$commands/files"; then
      echo "lint: $unit is not built here, not checked" >&2
      continue
    fi
    qt=0
    if [[ $unit == */gui/* ]] || grep -q '^#include <Q' "$unit"; then
      qt=1
    fi
    echo "$qt $(stat -c %s "$unit") $unit"
  done | sort -k1,1nr -k2,2nr | cut -d' ' -f3-
)
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$commands" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null
echo "lint: clean"
