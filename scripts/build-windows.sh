#!/usr/bin/env bash
# Builds Vantrel for 64-bit Windows here, with Debian's MinGW-w64, and packs
# build-win/Vantrel-<version>-win64.zip.
#   scripts/build-windows.sh [--qt-only | --libraries-only]
# Qt for Windows is cross-built once from Debian's own qt6-base source, with Debian's Qt tools
# (moc, rcc, uic) as host tools, and kept under /var/cache/vantrel (VANTREL_QT_CACHE) in a folder
# named by the Qt version, the compiler version and a hash of the configure options.
# libcurl, libssh2 and OpenSSL's libcrypto for Windows are built the same way, once, from Debian's
# own source packages, libcurl with Windows' own TLS (Schannel), into a folder of the cache named
# by their versions, the compiler's and a hash of their options.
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

release=$(. /etc/os-release && echo "$VERSION_CODENAME")
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
crt_version=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
options_hash=$( { printf '%s\n' "${qt_options[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
qt_dir=$cache/qt-$qt_version-win64-gcc$gcc_version-crt$crt_version-$options_hash

# Debian's source packages, fetched with an apt state of this run's own: the machine's apt
# configuration is never touched. The entries name the machine's own Debian mirrors, for SUITE and
# its security updates. A version that cannot be fetched (a security mirror this network does not
# reach, or a version the archive no longer carries) gives way to the one SUITE itself carries.
#   fetch_source DEST SUITE PACKAGE=VERSION...
fetch_source() {
  local dest=$1 suite=$2 apt_dir=$1/apt-$2
  shift 2
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg signed="" uri mirrors
  [ -f "$keyring" ] && signed="[signed-by=$keyring] "
  local lists=() f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && lists+=("$f")
  done
  # URIs: lines of deb822 files, and the address of one-line entries.
  mirrors=$(cat "${lists[@]}" /dev/null |
            sed -n -e 's/^URIs:[[:space:]]*//p' \
                   -e 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' |
            tr ' ' '\n' | sed 's:/*$::' | grep -E '/debian(-security)?$' | sort -u || true)
  grep -qE '/debian$' <<<"$mirrors" || mirrors=$(printf '%s\n' "$mirrors" http://deb.debian.org/debian)
  for uri in $mirrors; do
    case $uri in
      *-security) echo "deb-src ${signed}$uri $suite-security main" ;;
      *) echo "deb-src ${signed}$uri $suite main" ;;
    esac
  done >"$apt_dir/sources.list.d/debian-src.list"
  local apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
                  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/archives"
                  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
  $sudo apt-get "${apt_opts[@]}" update -qq ||
    echo "== Some of Debian's source lists for $suite could not be fetched; going on with the others" >&2
  local wanted
  for wanted in "$@"; do
    (cd "$dest" && $sudo apt-get "${apt_opts[@]}" source -qq "$wanted") && continue
    echo "== $wanted cannot be fetched: taking ${wanted%%=*} as $suite carries it" >&2
    (cd "$dest" && $sudo apt-get "${apt_opts[@]}" source -qq "${wanted%%=*}/$suite") || return 1
  done
}

build_qt() {
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-qt-win.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  local started=$SECONDS
  echo "== Qt for Windows is not cached: building $qt_dir"
  fetch_source "$work" "$release" "qt6-base=$qt_version"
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

# Publishing's transfers: libcurl over Schannel and libssh2, libssh2 over OpenSSL's libcrypto, as
# DLLs. libssh2 is the next Debian release's: the one here offers no host key algorithm that
# OpenSSH 9 still accepts without SHA-1. Its crypto is OpenSSL's rather than Windows' own (WinCNG)
# because Wine's bcrypt has no Diffie-Hellman, no ECDH agreement and no raw RSA, so that no key
# exchange over WinCNG gets past its first step under Wine.
ssh2_suite=trixie
ssh2_version=1.11.1-1+deb13u2
curl_version=$(dpkg-query -W -f='${source:Version}' libcurl4-openssl-dev)
openssl_version=$(dpkg-query -W -f='${source:Version}' libssl3)
openssl_options=(mingw64 shared no-tests no-engine no-module no-legacy)
ssh2_options=(-DCRYPTO_BACKEND=OpenSSL -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DBUILD_EXAMPLES=OFF
              -DBUILD_TESTING=OFF -DENABLE_ZLIB_COMPRESSION=OFF)
curl_options=(-DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
              -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=ON -DCURL_USE_LIBPSL=OFF
              -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF
              -DUSE_LIBIDN2=OFF -DENABLE_UNICODE=ON)
transfer_hash=$( { printf '%s\n' "${openssl_options[@]}" "${ssh2_options[@]}" "${curl_options[@]}"; cat "$toolchain"; } |
                 sha256sum | cut -c1-12)
curl_dir=$cache/curl-$curl_version-libssh2-$ssh2_version-openssl-$openssl_version-win64-gcc$gcc_version-crt$crt_version-$transfer_hash

# The one source folder of PACKAGE in WORK.
source_folder() {
  local found
  found=$(find "$1" -maxdepth 1 -type d -name "$2-[0-9]*" | head -1)
  [ -n "$found" ] || { echo "$2's source not found" >&2; exit 1; }
  echo "$found"
}

build_transfers() {
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-curl-win.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  local started=$SECONDS
  echo "== libcurl for Windows is not cached: building $curl_dir"
  fetch_source "$work" "$release" "curl=$curl_version" "openssl=$openssl_version"
  fetch_source "$work" "$ssh2_suite" "libssh2=$ssh2_version"
  local ssh2_src curl_src openssl_src
  ssh2_src=$(source_folder "$work" libssh2)
  curl_src=$(source_folder "$work" curl)
  openssl_src=$(source_folder "$work" openssl)
  rm -rf "$curl_dir.part"
  (cd "$openssl_src" &&
   ./Configure "${openssl_options[@]}" --cross-compile-prefix=x86_64-w64-mingw32- \
     --prefix="$curl_dir.part" --libdir=lib >"$work/openssl-configure.log" 2>&1 &&
   make -j"$jobs" build_libs >"$work/openssl-build.log" 2>&1 &&
   make install_dev install_runtime_libs >"$work/openssl-install.log" 2>&1) ||
    { tail -40 "$work"/openssl-*.log >&2; exit 1; }
  local part
  for part in ssh2 curl; do
    local src=$ssh2_src options=("${ssh2_options[@]}" -DOPENSSL_ROOT_DIR="$curl_dir.part")
    if [ $part = curl ]; then
      src=$curl_src
      options=("${curl_options[@]}" -DLIBSSH2_INCLUDE_DIR="$curl_dir.part/include"
               -DLIBSSH2_LIBRARY="$curl_dir.part/lib/libssh2.dll.a")
    fi
    cmake -S "$src" -B "$work/build-$part" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$curl_dir.part" \
      -DCMAKE_INSTALL_PREFIX="$curl_dir.part" "${options[@]}" \
      >"$work/$part-configure.log" 2>&1 || { tail -40 "$work/$part-configure.log" >&2; exit 1; }
    cmake --build "$work/build-$part" --parallel "$jobs" >"$work/$part-build.log" 2>&1 ||
      { grep -m20 -B2 -A8 -E 'error|FAILED' "$work/$part-build.log" >&2; exit 1; }
    cmake --install "$work/build-$part" >/dev/null
  done
  # Their licences go into the zip beside the DLLs, and the source packages they were built from
  # (a fallback may have taken another version than the folder's name says).
  mkdir -p "$curl_dir.part/licences"
  cp "$ssh2_src/COPYING" "$curl_dir.part/licences/libssh2-COPYING.txt"
  cp "$curl_src/COPYING" "$curl_dir.part/licences/curl-COPYING.txt"
  cp "$openssl_src/LICENSE.txt" "$curl_dir.part/licences/openssl-LICENSE.txt"
  (cd "$work" && ls -1 ./*.dsc | sed 's:^\./::') >"$curl_dir.part/sources.txt"
  mv "$curl_dir.part" "$curl_dir"
  echo "== libcurl for Windows built in $((SECONDS - started)) s from $(tr '\n' ' ' <"$curl_dir/sources.txt")"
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
