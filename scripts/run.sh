#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
# Until the window arrives, it trims the folder given as the first argument with kelvra-batch.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

if [ -x build/release/bin/kelvra ]; then
  exec build/release/bin/kelvra "$@"
fi
if [ $# -lt 1 ]; then
  echo "usage: scripts/run.sh SOURCE_FOLDER [NAME ...]   (trims the ROMs into _trim.NDS copies)" >&2
  exit 2
fi
exec build/release/bin/kelvra-batch trim "$@"
