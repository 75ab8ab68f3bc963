#!/usr/bin/env bash
# Installs everything the build, the programs, the tests and the benchmarks need.
# Debian packages only; safe to run again (installed packages are skipped).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libarchive-dev libisal-dev libcurl4-openssl-dev zlib1g-dev libpugixml-dev libssl-dev nlohmann-json3-dev
  libunrar-dev libunrar-headers
  libgtest-dev libgmock-dev libbenchmark-dev
  7zip python3 openssl curl xvfb xauth fonts-liberation
  clang clang-format clang-tidy libclang-rt-dev
  dpkg-dev desktop-file-utils appstream man-db lintian
  exfatprogs exfat-fuse fuse3 strace util-linux xfsprogs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    exec sudo -E bash "$0" "$@"
  fi
  echo "install-deps: run as root to install: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq

# The RAR library lives in Debian's non-free component. When it is not available,
# add a sources entry of our own that mirrors the main archive's addresses and suites.
has_candidate() { apt-cache policy "$1" 2>/dev/null | grep -q 'Candidate: [0-9]'; }
if ! has_candidate libunrar-dev; then
  out=/etc/apt/sources.list.d/kelvra-non-free.sources
  : >"$out.tmp"
  # deb822 files: each stanza of the main archive (not the security archive) is copied as non-free.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$out" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && comps ~ /(^| )main( |$)/ && uris != "" && suites !~ /-security/) {
          print "Types: deb"; print "URIs: " uris; print "Suites: " suites; print "Components: non-free"
          if (signed != "") print "Signed-By: " signed
          print ""
        }
        types = uris = suites = comps = signed = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0; next }
      /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0; next }
      /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0; next }
      /^Components:/ { sub(/^Components:[ \t]*/, ""); comps = $0; next }
      /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0; next }
      END { flush() }' "$f" >>"$out.tmp"
  done
  # one-line format: "deb [opts] URI SUITE main ..." becomes a non-free stanza with the same URI and suite.
  if [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" && / main( |$)/ {
      opts = ""; i = 2
      if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts $i " "; i++ } opts = opts $i " "; i++ }
      if ($(i+1) ~ /-security/) next
      print "Types: deb"; print "URIs: " $i; print "Suites: " $(i+1); print "Components: non-free"
      if (match(opts, /signed-by=[^] ]*/)) print "Signed-By: " substr(opts, RSTART + 10, RLENGTH - 10)
      print "" }' /etc/apt/sources.list >>"$out.tmp"
  fi
  if [ -s "$out.tmp" ]; then
    mv "$out.tmp" "$out"
    apt-get update -qq
  else
    rm -f "$out.tmp"
    echo "install-deps: found no Debian main archive entry to derive non-free from" >&2
  fi
fi

apt-get install -y -qq --no-install-recommends "${missing[@]}"
