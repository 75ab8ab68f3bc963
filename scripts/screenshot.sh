#!/usr/bin/env bash
# Takes the README's screenshot: starts the real window on a virtual X display (Xvfb) in a
# scratch program folder and captures the screen area it covers into docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kelvra-screenshot
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/release/bin/kelvra-screenshot docs/screenshot.png
echo "screenshot: docs/screenshot.png"
