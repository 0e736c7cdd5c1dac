#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, only what is missing.
#   scripts/install-deps.sh [build|test|windows]
set -euo pipefail
what=${1:-test}

# Publishing uploads through libcurl; Debian's OpenSSL build of it speaks SFTP through libssh2.
build_pkgs=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev fonts-liberation fonts-dejavu-core
            libcurl4-openssl-dev)
# The start-up window's test lays its prompt out in DejaVu Sans Condensed (fonts-dejavu-extra);
# bench_script --callgrind counts the script's instructions under valgrind.
test_pkgs=(perl xvfb xauth imagemagick libbenchmark-dev fonts-dejavu-extra
           cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
           lighttpd apache2 chromium postfix
           libcurl4-openssl-dev openssh-server openssh-client vsftpd curl
           xdotool desktop-file-utils libglib2.0-bin openbox x11-utils
           at-spi2-core dbus-x11 python3-pyatspi
           tidy libperl-minimumversion-perl libperl-critic-perl perltidy
           mmdebstrap debian-archive-keyring
           clang-format clang-tidy valgrind)
# The Windows build (cross compiler, the sources unpacked by dpkg-source, make for OpenSSL's) and
# its tests under Wine.
windows_pkgs=(cmake ninja-build qt6-base-dev qt6-base-dev-tools dpkg-dev perl make libcurl4-openssl-dev libssl3
              g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
              wine wine64 fonts-wine fonts-liberation fonts-dejavu-core fonts-dejavu-extra
              zip unzip xvfb xauth imagemagick xdotool openbox x11-utils
              cups cups-client ghostscript)

pkgs=("${build_pkgs[@]}")
[ "$what" = windows ] && pkgs=("${windows_pkgs[@]}")
if [ "$what" = test ]; then
  pkgs+=("${test_pkgs[@]}")
  # Node.js may come from elsewhere with npm inside; take Debian's only when there is none.
  command -v node >/dev/null || pkgs+=(nodejs)
  command -v npm >/dev/null || pkgs+=(npm)
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  # Postfix asks questions when installed; answer them for a local-only mailer.
  $sudo debconf-set-selections <<'SEL'
postfix postfix/main_mailer_type select Local only
postfix postfix/mailname string localhost
postfix postfix/destinations string localhost, localhost.localdomain
postfix postfix/relayhost string
SEL
  # The upload servers' packages would start the machine's own sshd and vsftpd; the tests run
  # instances of their own. Without a policy of the machine's, one refuses every start meanwhile.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    trap '$sudo rm -f "$policy"' EXIT
  fi
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
