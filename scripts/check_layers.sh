#!/usr/bin/env bash
# Fails on an #include that points up or sideways against the layers, and on Qt outside the window.
#   base:  util < rom, archive, net, dat    state    runs: trim, rename, identify, database_update, untrim
#   front: gui, batch
# tests/X and fuzz/ follow the folder they test.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {  # a folder's layer; siblings share a rank but may not include each other
  case "$1" in
    util) echo 0 ;;
    rom | archive | net | dat) echo 1 ;;
    state) echo 2 ;;
    trim | rename | identify | database_update | untrim) echo 3 ;;
    gui | batch) echo 4 ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  case "$file" in
    src/*) from=$(cut -d/ -f2 <<<"$file") ;;
    tests/support/*) from=support ;;
    tests/*) from=$(cut -d/ -f2 <<<"$file") ;;
    fuzz/*) from=fuzz ;;
    bench/*) from=bench ;;
    *) continue ;;
  esac
  while IFS= read -r inc; do
    to=${inc%%/*}
    if [[ "$inc" == Q* || "$inc" == qt* ]]; then
      if [ "$from" != gui ] && [[ "$file" != bench/window_bench.cpp ]]; then
        echo "$file: Qt include <$inc> outside the window's folder"; status=1
      fi
      continue
    fi
    [ "$inc" = "$to" ] && continue  # not a project path
    to_rank=$(rank "$to")
    [ -n "$to_rank" ] || continue
    case "$from" in
      support | bench) continue ;;  # test and benchmark support reach every layer they exercise
      fuzz) from_rank=3 ;;  # the fuzz targets exercise base and state
      runs) from_rank=4 ;;  # tests/runs: the three runs side by side
      *) from_rank=$(rank "$from") ;;
    esac
    [ -n "$from_rank" ] || continue
    if [ "$to" != "$from" ] && [ "$to_rank" -ge "$from_rank" ]; then
      echo "$file: includes $inc ($to is not below $from)"; status=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1/p' "$file")
done < <(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'fuzz/*.cpp')

# Each layer's tests link their layer only: tests of a lower layer may not use the runs' fixtures.
for t in util rom archive net dat state; do
  if grep -lE '"support/(trim|rename)_fixture.h"' tests/$t/*.cpp 2>/dev/null; then
    echo "tests/$t uses a fixture of a higher layer"; status=1
  fi
done
[ "$status" -eq 0 ] && echo "layers: clean"
exit "$status"
