#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the window program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kelvra
exec build/release/bin/kelvra "$@"
