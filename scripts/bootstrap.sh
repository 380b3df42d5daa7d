#!/usr/bin/env bash
# Installs the cross toolchain, Wine and the target dependencies on Debian 12 (run as root),
# and prepares minizip and the SQLite amalgamation under the build tree.
# Idempotent: a second run only checks what is already there.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${OVALUNE_BUILD:-$here/build}
deps=$build/deps
mkdir -p "$deps"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(cmake make g++-mingw-w64-i686-posix mingw-w64-i686-dev libz-mingw-w64-dev libboost-dev
          googletest tcl dpkg-dev wine wine32:i386 xz-utils nlohmann-json3-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${packages[@]}"
fi

# Source packages: derive deb-src entries from the machine's own list, naming no host.
fetch_sources() {
  local src=/etc/apt/sources.list.d/debian-src.sources
  if [ ! -f "$src" ]; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -E 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$src" >/dev/null
    else
      sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list | as_root tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
    as_root apt-get update -qq
  fi
  (cd "$deps/src" && apt-get source -qq --download-only "$@" >/dev/null 2>&1 || apt-get source -qq "$@")
}

mkdir -p "$deps/src"
if [ ! -f "$deps/minizip/zip.c" ] || [ ! -f "$deps/sqlite/sqlite3.c" ]; then
  fetch_sources zlib/bookworm sqlite3/bookworm
  cd "$deps/src"
  [ -d zlib ] || dpkg-source -x --no-check zlib_*.dsc zlib >/dev/null
  [ -d sqlite3 ] || dpkg-source -x --no-check sqlite3_*.dsc sqlite3 >/dev/null
  zsrc=$deps/src/zlib
  mkdir -p "$deps/minizip"
  cp "$zsrc"/contrib/minizip/{zip.c,zip.h,unzip.c,unzip.h,ioapi.c,ioapi.h,crypt.h} "$deps/minizip/"
  ssrc=$deps/src/sqlite3
  mkdir -p "$deps/sqlite-build"
  (cd "$deps/sqlite-build" && "$ssrc/configure" --quiet >/dev/null && make -s sqlite3.c >/dev/null)
  mkdir -p "$deps/sqlite"
  cp "$deps/sqlite-build"/sqlite3.{c,h} "$deps/sqlite/"
fi

# pugixml for the reference host's XML serializer (compiled in wide-character mode by CMake).
if [ ! -f "$deps/pugixml/pugixml.cpp" ]; then
  fetch_sources pugixml/bookworm
  cd "$deps/src"
  [ -d pugixml ] || dpkg-source -x --no-check pugixml_*.dsc pugixml >/dev/null
  mkdir -p "$deps/pugixml"
  cp "$deps/src/pugixml"/src/{pugixml.cpp,pugixml.hpp,pugiconfig.hpp} "$deps/pugixml/"
fi

# Boost for the cross compiler: expose only the boost folder, never /usr/include itself.
mkdir -p "$deps/boost-include"
[ -e "$deps/boost-include/boost" ] || ln -s /usr/include/boost "$deps/boost-include/boost"
# The same for the JSON library of the reference host.
mkdir -p "$deps/json-include"
[ -e "$deps/json-include/nlohmann" ] || ln -s /usr/include/nlohmann "$deps/json-include/nlohmann"

echo "bootstrap: ready ($deps)"
