#!/usr/bin/env bash
# Builds the Debian package of a release build, has lintian check it, installs it into this
# machine, runs both programs from the installed copy as an ordinary user (nobody, with a home
# of its own) and removes the package again, whatever happened. Needs root; asks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: needs root to install the package" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' kelvra 2>/dev/null | grep -q installed; then
  echo "package-check: a kelvra package is installed already; not touching it" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

rm -f "$build"/kelvra_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/kelvra_*.deb)
# The libraries opened on first use are no link dependencies: the package must name them itself.
for p in libarchive13 libunrar5 libcurl4 libssl3; do
  dpkg-deb -f "$deb" Depends | grep -q "\b$p\b" || { echo "package-check: the package does not depend on $p" >&2; exit 1; }
done
# Debian's own checks of the package: any error or warning fails (notes at info level show).
lintian --allow-root --display-info --fail-on error,warning "$deb"

work=$(mktemp -d)
cleanup() {
  dpkg --purge kelvra >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

dpkg -i "$deb" </dev/null
for f in /usr/bin/kelvra /usr/bin/kelvra-batch /usr/share/applications/org.kelvra.Kelvra.desktop \
  /usr/share/metainfo/org.kelvra.Kelvra.metainfo.xml /usr/share/icons/hicolor/scalable/apps/org.kelvra.Kelvra.svg \
  /usr/share/man/man1/kelvra.1.gz /usr/share/man/man1/kelvra-batch.1.gz /usr/share/doc/kelvra/copyright \
  /usr/share/doc/kelvra/changelog.gz; do
  [ -e "$f" ] || { echo "package-check: the package did not install $f" >&2; exit 1; }
done

# The ordinary user, with a home and a ROM folder of its own.
home=$work/home
roms=$work/roms
mkdir -p "$home" "$roms"
python3 - "$roms/game.nds" "$roms/packed.zip" <<'PY'
import struct, sys, zipfile
rom = bytearray(b"\xff" * 0x30000)
rom[0:0x10000] = bytes(0x10000)
rom[0:9] = b"SPACEGAME"
rom[0x0C:0x10] = b"AXYE"
rom[0x80:0x84] = struct.pack("<I", 0x10000)
open(sys.argv[1], "wb").write(rom)
# An archive too: only archive steps use the scratch folder.
with zipfile.ZipFile(sys.argv[2], "w") as packed:
    packed.writestr("packed.nds", bytes(rom))
PY
chown -R 65534:65534 "$home" "$roms"
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@" </dev/null
}

version=$(as_user kelvra-batch --version)
[[ "$version" == "kelvra-batch "* ]] || { echo "package-check: --version said: $version" >&2; exit 1; }
as_user kelvra-batch trim "$roms"
size=$(stat -c %s "$roms/game_trim.NDS")
[ "$size" -eq $((0x10000)) ] || { echo "package-check: trimmed copy has $size bytes" >&2; exit 1; }
[ -d "$home/.cache/kelvra/TEMP" ] || { echo "package-check: no scratch folder in ~/.cache/kelvra" >&2; exit 1; }

# The window, until its scratch folder is there; SIGTERM closes it as the user would.
as_user timeout 60 xvfb-run -a sh -c '
  kelvra & pid=$!
  for _ in $(seq 50); do [ -e "$HOME/.local/share/kelvra" ] && [ -d "$HOME/.cache/kelvra/TEMP" ] && break; sleep 0.2; done
  sleep 1
  kill -TERM "$pid"
  wait "$pid"'
[ -s "$home/.config/kelvra/KELVRA2.INI" ] || { echo "package-check: the window wrote no settings in ~/.config/kelvra" >&2; exit 1; }

dpkg --purge kelvra </dev/null >/dev/null
if [ -e /usr/bin/kelvra ] || [ -e /usr/bin/kelvra-batch ]; then
  echo "package-check: the package left its programs behind" >&2
  exit 1
fi
echo "package-check: installed, ran as an ordinary user and removed $(basename "$deb")"
