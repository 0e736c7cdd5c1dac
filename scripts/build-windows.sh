#!/usr/bin/env bash
# Builds Vantrel for 64-bit Windows here, with Debian's MinGW-w64, and packs
# build-win/Vantrel-<version>-win64.zip.
#   scripts/build-windows.sh [--qt-only | --libraries-only]
# Qt for Windows is cross-built once from Debian's own qt6-base source, with Debian's Qt tools
# (moc, rcc, uic) as host tools, and kept under /var/cache/vantrel (VANTREL_QT_CACHE) in a folder
# named by the Qt version, the compiler version and a hash of the configure options.
# libssh2 and libcurl for Windows are built the same way, once, from Debian's own source
# packages, with Windows' own TLS (Schannel) and crypto (WinCNG), into a folder of the cache
# named by their versions, the compiler's and a hash of their options.
# Environment: VANTREL_LINUX_BUILD (default build) is the Linux build the packaging test
# compares against; JOBS (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
cache=${VANTREL_QT_CACHE:-/var/cache/vantrel}
toolchain=$root/cmake/mingw-w64-x86_64.cmake

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

scripts/install-deps.sh windows

# Only the modules the program and its tests use; the libraries Windows lacks come from the
# source tarball. Direct2D stays on: the DirectWrite font code needs it to link. Debian's
# tarball lacks the Wintab headers, so no tablet events.
qt_options=(
  -release -shared -opensource -confirm-license
  -xplatform win32-g++ -qt-host-path /usr
  -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu -no-feature-tabletevent
  -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent
  -qt-zlib -qt-pcre -qt-harfbuzz -qt-libpng -qt-libjpeg -qt-freetype -qt-doubleconversion
)

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
crt_version=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
options_hash=$( { printf '%s\n' "${qt_options[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
qt_dir=$cache/qt-$qt_version-win64-gcc$gcc_version-crt$crt_version-$options_hash

# Debian's source entries are written for this run only, into a private apt state: the
# machine's own apt configuration is never touched.
#   fetch_source DEST PACKAGE=VERSION...
fetch_source() {
  local dest=$1 apt_dir=$1/apt
  shift
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  local src=$apt_dir/sources.list.d/debian-src.sources
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1 &&
     grep -qs '^Types:.*deb' /etc/apt/sources.list.d/debian.sources; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src"
  else
    grep -hs '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$apt_dir/sources.list.d/debian-src.list"
    rm -f "$src"
  fi
  local apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
                  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/archives"
                  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
  $sudo apt-get "${apt_opts[@]}" update -qq
  (cd "$dest" && $sudo apt-get "${apt_opts[@]}" source -qq "$@")
}

build_qt() {
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-qt-win.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  local started=$SECONDS
  echo "== Qt for Windows is not cached: building $qt_dir"
  fetch_source "$work" "qt6-base=$qt_version"
  local src
  src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  [ -n "$src" ] || { echo "qt6-base source not found" >&2; exit 1; }
  mkdir "$work/build"
  (cd "$work/build" &&
   "$src/configure" -prefix "$qt_dir.part" "${qt_options[@]}" -- -G Ninja \
     -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
     -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1) ||
    { tail -60 "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 ||
    { grep -m20 -B2 -A8 -E 'error|FAILED' "$work/build.log" >&2; exit 1; }
  rm -rf "$qt_dir.part"
  cmake --install "$work/build" >/dev/null
  mv "$qt_dir.part" "$qt_dir"
  echo "== Qt for Windows built in $((SECONDS - started)) s"
  rm -rf "$work"
  trap - EXIT
}

$sudo mkdir -p "$cache"
(
  # One build at a time; a second run waits and then takes the cached one.
  flock 9
  [ -d "$qt_dir" ] || build_qt
) 9>"$cache/.qt-win64.lock"
echo "== Qt for Windows: $qt_dir"
[ "${1:-}" = --qt-only ] && exit 0

# Publishing's transfers: libssh2 over WinCNG, libcurl over Schannel and libssh2, as DLLs.
ssh2_version=$(dpkg-query -W -f='${source:Version}' libssh2-1)
curl_version=$(dpkg-query -W -f='${source:Version}' libcurl4-openssl-dev)
ssh2_options=(-DCRYPTO_BACKEND=WinCNG -DBUILD_SHARED_LIBS=ON -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF
              -DENABLE_ZLIB_COMPRESSION=OFF)
curl_options=(-DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
              -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=ON -DCURL_USE_LIBPSL=OFF
              -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF
              -DUSE_LIBIDN2=OFF -DENABLE_UNICODE=ON)
transfer_hash=$( { printf '%s\n' "${ssh2_options[@]}" "${curl_options[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
curl_dir=$cache/curl-$curl_version-libssh2-$ssh2_version-win64-gcc$gcc_version-crt$crt_version-$transfer_hash

build_transfers() {
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-curl-win.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  local started=$SECONDS
  echo "== libcurl for Windows is not cached: building $curl_dir"
  fetch_source "$work" "libssh2=$ssh2_version" "curl=$curl_version"
  local ssh2_src curl_src
  ssh2_src=$(find "$work" -maxdepth 1 -type d -name 'libssh2-*' | head -1)
  curl_src=$(find "$work" -maxdepth 1 -type d -name 'curl-*' | head -1)
  [ -n "$ssh2_src" ] && [ -n "$curl_src" ] || { echo "libssh2 or curl source not found" >&2; exit 1; }
  rm -rf "$curl_dir.part"
  local part
  for part in ssh2 curl; do
    local src=$ssh2_src options=("${ssh2_options[@]}")
    if [ $part = curl ]; then
      src=$curl_src
      options=("${curl_options[@]}" -DLIBSSH2_INCLUDE_DIR="$curl_dir.part/include"
               -DLIBSSH2_LIBRARY="$curl_dir.part/lib/liblibssh2.dll.a")
    fi
    cmake -S "$src" -B "$work/build-$part" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$curl_dir.part" "${options[@]}" \
      >"$work/$part-configure.log" 2>&1 || { tail -40 "$work/$part-configure.log" >&2; exit 1; }
    cmake --build "$work/build-$part" --parallel "$jobs" >"$work/$part-build.log" 2>&1 ||
      { grep -m20 -B2 -A8 -E 'error|FAILED' "$work/$part-build.log" >&2; exit 1; }
    cmake --install "$work/build-$part" >/dev/null
  done
  # Their licences go into the zip beside the DLLs.
  mkdir -p "$curl_dir.part/licences"
  cp "$ssh2_src/COPYING" "$curl_dir.part/licences/libssh2-COPYING.txt"
  cp "$curl_src/COPYING" "$curl_dir.part/licences/curl-COPYING.txt"
  mv "$curl_dir.part" "$curl_dir"
  echo "== libcurl for Windows built in $((SECONDS - started)) s"
  rm -rf "$work"
  trap - EXIT
}

(
  flock 9
  [ -d "$curl_dir" ] || build_transfers
) 9>"$cache/.curl-win64.lock"
echo "== libcurl for Windows: $curl_dir"
[ "${1:-}" = --libraries-only ] && exit 0

linux_build=$(realpath -m "${VANTREL_LINUX_BUILD:-build}")
export VANTREL_QT_WIN=$qt_dir
# libcurl's folder joins the places the toolchain looks in (its own file stays as it is: the
# Qt cache's name hashes it).
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$curl_dir" -DVANTREL_CURL_WIN="$curl_dir" \
  -DCMAKE_PREFIX_PATH="$qt_dir;$curl_dir" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DVANTREL_LINUX_BUILD="$linux_build" \
  -DVANTREL_WARNINGS_AS_ERRORS="${VANTREL_WARNINGS_AS_ERRORS:-OFF}"
cmake --build build-win --parallel "$jobs"
