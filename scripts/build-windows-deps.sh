#!/usr/bin/env bash
# Builds the libraries the Windows build links, for MinGW-w64 (x86_64), from Debian's own source
# packages, as static libraries into build/windows-deps/prefix: liblzma (xz-utils), libarchive,
# the UnRAR library, libcurl with Windows' own TLS (Schannel), pugixml and GoogleTest. zlib is
# Debian's MinGW build (libz-mingw-w64-dev); nlohmann-json is header-only and SHA-1 comes from
# Windows (CNG). A library already built from the same source version is skipped.
# scripts/install-deps.sh installs the toolchain and adds the source lines apt needs.
set -euo pipefail
cd "$(dirname "$0")/.."

root=$PWD/build/windows-deps
prefix=$root/prefix
host=x86_64-w64-mingw32
toolchain=$PWD/cmake/toolchains/mingw-w64-x86_64.cmake
jobs=$(nproc)
mkdir -p "$root/sources" "$root/build" "$prefix/stamps"

# Unpacks the source package `$1` (the version apt would install) under sources/ and sets
# `version` and `tree`.
fetch() {
  local package=$1 dsc
  rm -rf "$root/sources/$package"
  mkdir -p "$root/sources/$package"
  (cd "$root/sources/$package" && apt-get source -qq --download-only "$package" >/dev/null 2>&1) ||
    { echo "build-windows-deps: apt-get source $package failed (no deb-src lines? run scripts/install-deps.sh)" >&2; exit 1; }
  dsc=$(ls "$root/sources/$package"/*.dsc)
  version=$(sed -n 's/^Version: //p' "$dsc")
  (cd "$root/sources/$package" && dpkg-source --no-check -x "$(basename "$dsc")" tree >/dev/null)
  tree=$root/sources/$package/tree
}

# The version a library was last built from, if any.
built_version() { cat "$prefix/stamps/$1" 2>/dev/null || true; }
candidate_version() { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1; }
up_to_date() {
  local have want
  have=$(built_version "$1")
  want=$(candidate_version "$1")
  [ -n "$have" ] && [ "$have" = "$want" ]
}
stamp() { echo "$version" >"$prefix/stamps/$1"; }

cmake_build() {  # source dir, build name, cmake options...
  local source=$1 name=$2
  shift 2
  rm -rf "$root/build/$name"
  cmake -S "$source" -B "$root/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKELVRA_WINDOWS_DEPS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >/dev/null
  cmake --build "$root/build/$name" --parallel "$jobs" >/dev/null
  cmake --install "$root/build/$name" >/dev/null
}

step() { echo "build-windows-deps: $*"; }

if ! up_to_date xz-utils; then
  step "liblzma (xz-utils)"
  fetch xz-utils
  (cd "$tree" && ./configure -q --host=$host --prefix="$prefix" --enable-static --disable-shared \
    --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts \
    --disable-doc --disable-nls --disable-threads CC=$host-gcc-posix >/dev/null &&
    make -s -j"$jobs" -C src/liblzma >/dev/null && make -s -C src/liblzma install >/dev/null)
  stamp xz-utils
fi

if ! up_to_date libarchive; then
  step "libarchive"
  fetch libarchive
  cmake_build "$tree" libarchive -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_NETTLE=OFF -DENABLE_MBEDTLS=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF \
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_LZMA=ON -DENABLE_ZLIB=ON -DENABLE_CNG=ON -DENABLE_WERROR=OFF
  # It builds a DLL beside the static library: only the static one is kept, under the name
  # CMake's FindLibArchive looks for.
  mv "$prefix/lib/libarchive_static.a" "$prefix/lib/libarchive.a"
  rm -f "$prefix/lib/libarchive.dll.a" "$prefix/bin/libarchive.dll"
  stamp libarchive
fi

if ! up_to_date unrar-nonfree; then
  step "UnRAR library (unrar-nonfree)"
  fetch unrar-nonfree
  # Its sources name two Windows headers in the mixed case of Windows' own file system; MinGW
  # ships them in lower case.
  mkdir -p "$tree/mingw-case"
  echo '#include <powrprof.h>' >"$tree/mingw-case/PowrProf.h"
  echo '#include <wbemidl.h>' >"$tree/mingw-case/Wbemidl.h"
  make -s -C "$tree" -j"$jobs" static-lib CXX=$host-g++-posix AR=$host-ar \
    CXXFLAGS="-O2 -std=c++11 -Imingw-case -w" DEFINES="-DRAR_SMP -DSILENT" STRIP=true \
    LIB_OBJ="filestr.o scantree.o dll.o qopen.o isnt.o" >/dev/null
  # isnt.cpp builds a BSTR through comutil.h, whose two converters live in MSVC's comsupp
  # library, which MinGW lacks: they are supplied here.
  cat >"$tree/comsupp.cpp" <<'SHIM'
#include <windows.h>
#include <comutil.h>
namespace _com_util {
BSTR WINAPI ConvertStringToBSTR(const char* source) {
  if (source == nullptr) return nullptr;
  const int length = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
  BSTR result = SysAllocStringLen(nullptr, length > 0 ? length - 1 : 0);
  if (result != nullptr && length > 0) MultiByteToWideChar(CP_ACP, 0, source, -1, result, length);
  return result;
}
char* WINAPI ConvertBSTRToString(BSTR source) {
  if (source == nullptr) return nullptr;
  const int length = WideCharToMultiByte(CP_ACP, 0, source, -1, nullptr, 0, nullptr, nullptr);
  char* result = new char[length > 0 ? length : 1]();
  if (length > 0) WideCharToMultiByte(CP_ACP, 0, source, -1, result, length, nullptr, nullptr);
  return result;
}
}  // namespace _com_util
SHIM
  $host-g++-posix -O2 -c "$tree/comsupp.cpp" -o "$tree/comsupp.o"
  $host-ar rs "$tree/libunrar.a" "$tree/comsupp.o" 2>/dev/null
  mkdir -p "$prefix/include/unrar" "$prefix/lib"
  cp "$tree/libunrar.a" "$prefix/lib/"
  cp "$tree"/*.hpp "$prefix/include/unrar/"
  stamp unrar-nonfree
fi

if ! up_to_date curl; then
  step "libcurl (Schannel)"
  fetch curl
  cmake_build "$tree" curl -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNICODE=ON -DCURL_ZLIB=ON
  stamp curl
fi

if ! up_to_date pugixml; then
  step "pugixml"
  fetch pugixml
  cmake_build "$tree" pugixml -DPUGIXML_BUILD_TESTS=OFF
  stamp pugixml
fi

if ! up_to_date googletest; then
  step "GoogleTest"
  fetch googletest
  cmake_build "$tree" googletest -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
  stamp googletest
fi

# Header-only: Debian's copy of the headers, the same release the Linux build uses.
if ! up_to_date nlohmann-json3; then
  step "nlohmann-json (headers)"
  fetch nlohmann-json3
  cmake_build "$tree" nlohmann-json -DJSON_BuildTests=OFF -DJSON_Install=ON
  stamp nlohmann-json3
fi

step "ready in $prefix"
