#!/usr/bin/env bash
# Installs the cross toolchain, Wine and the target dependencies on Debian 12 (run as root),
# and prepares minizip, the SQLite amalgamation and pugixml under the build tree.
# Idempotent: a second run only checks what is already there.
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/steps.sh"

build=${OVALUNE_BUILD:-$here/build}
deps=$build/deps
step "making $deps"
mkdir -p "$deps/src"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

step "checking the installed packages"
packages=(cmake make g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 mingw-w64-i686-dev libz-mingw-w64-dev
          libboost-dev googletest tcl dpkg-dev wine wine32:i386 xz-utils nlohmann-json3-dev)
missing=()
need_i386=false
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
    [[ $p == *:i386 ]] && need_i386=true
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  if $need_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
    step "adding the i386 architecture"
    as_root dpkg --add-architecture i386
  fi
  step "updating the package lists"
  as_root apt-get update -qq
  step "installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages from the release suite, with deb-src entries derived from the machine's own
# list (naming no host) when it has none.
fetch_sources() {
  if ! grep -qsE '^(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
      /etc/apt/sources.list.d/*.sources; then
    step "enabling source packages"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -E 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        as_root tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    else
      sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list | as_root tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
    as_root apt-get update -qq
  fi
  step "downloading the source packages $*"
  cd "$deps/src"
  # Quiet when it works; on failure again with apt's own messages.
  apt-get source -qq --download-only "$@" >/dev/null 2>&1 || apt-get source -qq --download-only "$@"
}

# SQLite's recovery extension, built beside the amalgamation: the offline stores salvage their
# readable rows from a damaged file with it.
sqlite_recover_missing() {
  local f
  for f in sqlite3recover.c sqlite3recover.h dbdata.c sqlite3ext.h; do
    [ -f "$deps/sqlite/$f" ] || return 0
  done
  return 1
}

if [ ! -f "$deps/minizip/zip.c" ] || [ ! -f "$deps/sqlite/sqlite3.c" ] || sqlite_recover_missing; then
  fetch_sources zlib/bookworm sqlite3/bookworm
  step "unpacking zlib and SQLite"
  cd "$deps/src"
  [ -d zlib ] || dpkg-source -x --no-check zlib_*.dsc zlib >/dev/null
  [ -d sqlite3 ] || dpkg-source -x --no-check sqlite3_*.dsc sqlite3 >/dev/null
  step "copying minizip"
  mkdir -p "$deps/minizip"
  cp "$deps/src/zlib"/contrib/minizip/{zip.c,zip.h,unzip.c,unzip.h,ioapi.c,ioapi.h,crypt.h} "$deps/minizip/"
  mkdir -p "$deps/sqlite-build" "$deps/sqlite"
  if [ ! -f "$deps/sqlite/sqlite3.c" ]; then
    step "making the SQLite amalgamation"
    cd "$deps/sqlite-build"
    "$deps/src/sqlite3/configure" --quiet >/dev/null
    make -s sqlite3.c >/dev/null
    cp "$deps/sqlite-build"/sqlite3.{c,h} "$deps/sqlite/"
  fi
  step "copying SQLite's recovery extension"
  cp "$deps/src/sqlite3"/ext/recover/{sqlite3recover.c,sqlite3recover.h,dbdata.c} "$deps/src/sqlite3/src/sqlite3ext.h" \
    "$deps/sqlite/"
fi

# pugixml for the reference host's XML serializer (compiled in wide-character mode by CMake).
if [ ! -f "$deps/pugixml/pugixml.cpp" ]; then
  fetch_sources pugixml/bookworm
  step "unpacking pugixml"
  cd "$deps/src"
  [ -d pugixml ] || dpkg-source -x --no-check pugixml_*.dsc pugixml >/dev/null
  mkdir -p "$deps/pugixml"
  cp "$deps/src/pugixml"/src/{pugixml.cpp,pugixml.hpp,pugiconfig.hpp} "$deps/pugixml/"
fi

# Boost and the JSON library for the cross compiler: expose only their folders, never
# /usr/include itself.
step "linking the Boost and JSON headers"
mkdir -p "$deps/boost-include" "$deps/json-include"
[ -e "$deps/boost-include/boost" ] || ln -s /usr/include/boost "$deps/boost-include/boost"
[ -e "$deps/json-include/nlohmann" ] || ln -s /usr/include/nlohmann "$deps/json-include/nlohmann"

echo "bootstrap: ready ($deps)"
