#!/usr/bin/env bash
# Runs the form-mailer tests under the Perl of another Debian release: prove and every script
# the tests start run on that release's /usr/bin/perl, in a minimal chroot of it.
#   perl_matrix.sh VERSION SUITE FOLDER... -- PROVE_ARGUMENTS...
# VERSION is the Perl the suite must ship (5.32); each FOLDER (the source and build folders) is
# mounted read-only in the chroot at its own path. The tests' environment (VANTREL_*) goes in as
# it is. The programs the tests take from the host (gen_script, tidy) run there as the host's own
# binaries, through the host's loader and libraries: only the interpreter differs.
# Environment:
#   VANTREL_PERL_CACHE       where the chroots are kept (default /var/cache/vantrel)
#   VANTREL_PERL_CACHE_DAYS  how many days one is used before a fresh one is made (default 30)
#   VANTREL_DEBIAN_MIRROR    Debian's archive (default http://deb.debian.org/debian)
# Nothing is left mounted however the run ends, even on a kill: every mount is made in a mount
# namespace of the run's own, which the kernel discards with its last process. The cached chroot
# itself is never written: the run sees it through an overlay kept in memory.
set -euo pipefail

fail() {
  echo "perl_matrix: $*" >&2
  exit 1
}

# mmdebstrap (1.3.5) names a pipe of its own to apt by number in a command that dash runs
# ("cat >&N"), and dash reads one digit only: with a dozen descriptors inherited from a busy
# ctest the pipe is numbered above 9 and the fetch fails. It inherits none of ours.
close_inherited_fds() {
  local fd
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ] && eval "exec $fd>&-"
  done
  return 0
}

# The host programs the tests call by name; gen_script comes from VANTREL_GEN_SCRIPT.
host_programs=(tidy)
host_usr=/run/vantrel-host/usr

# Writes a wrapper at $2 (inside the chroot $1) that runs the host's binary $3 through the
# host's loader, with the host's libraries ahead of the chroot's.
host_program_wrapper() {
  local root=$1 wrapper=$2 binary=$3 loader="" dirs=() line lib
  [ -x "$binary" ] || fail "$binary not found: build it first"
  while read -r line; do
    case $line in
      *' => '/*) lib=${line#* => }; lib=$(realpath "${lib%% (*}"); dirs+=("$(dirname "$lib")") ;;
      /*ld-linux*) loader=$(realpath "${line%% (*}") ;;
    esac
  done < <(ldd "$binary")
  [ -n "$loader" ] || fail "$binary: no loader found by ldd"
  # In the chroot the host's /usr lies under $host_usr; other folders (the build) at their own path.
  local mapped=() d
  for d in $(printf '%s\n' "${dirs[@]}" | sort -u); do
    case $d in /usr/*) mapped+=("$host_usr${d#/usr}") ;; *) mapped+=("$d") ;; esac
  done
  case $loader in /usr/*) loader=$host_usr${loader#/usr} ;; esac
  case $binary in /usr/*) binary=$host_usr${binary#/usr} ;; esac
  local IFS=:
  mkdir -p "$root$(dirname "$wrapper")"
  printf '#!/bin/sh\nexec %s --library-path %s %s "$@"\n' "$loader" "${mapped[*]}" "$binary" >"$root$wrapper"
  chmod 755 "$root$wrapper"
}

# The second half, inside the run's own mount namespace: the chroot made up, then prove.
if [ "${1:-}" = --inside ]; then
  shift
  cached=$1 mnt=$2 version=$3
  shift 3
  folders=()
  while [ "$1" != -- ]; do folders+=("$1"); shift; done
  shift
  mount -t tmpfs -o mode=0755 vantrel-perl "$mnt"
  mkdir "$mnt/upper" "$mnt/work" "$mnt/root"
  mount -t overlay overlay -o "lowerdir=$cached,upperdir=$mnt/upper,workdir=$mnt/work" "$mnt/root"
  root=$mnt/root
  mount -t proc proc "$root/proc"
  for dir in /usr "${folders[@]}"; do
    target=$root$dir
    [ "$dir" = /usr ] && target=$root$host_usr
    mkdir -p "$target"
    mount --bind "$dir" "$target"
    mount -o remount,bind,ro "$target"
  done
  found=$(chroot "$root" /usr/bin/perl -e 'printf "%vd", $^V')
  case $found in
    "$version" | "$version".*) ;;
    *) fail "the chroot's perl is $found, not $version: update the Perl matrix in tests/script/CMakeLists.txt" ;;
  esac
  echo "== perl $found from $(basename "$cached")"
  env_in=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/root TMPDIR=/tmp)
  while IFS= read -r -d '' kv; do
    case $kv in
      VANTREL_PERL_* | VANTREL_DEBIAN_*) ;;
      VANTREL_GEN_SCRIPT=*)
        host_program_wrapper "$root" /usr/local/libexec/vantrel/gen_script "${kv#*=}"
        env_in+=(VANTREL_GEN_SCRIPT=/usr/local/libexec/vantrel/gen_script) ;;
      VANTREL_*) env_in+=("$kv") ;;
    esac
  done < <(env -0)
  for program in "${host_programs[@]}"; do
    binary=$(command -v "$program") || fail "$program not found: run scripts/install-deps.sh test"
    host_program_wrapper "$root" "/usr/local/bin/$program" "$binary"
  done
  exec chroot "$root" /usr/bin/env -i -C "$PWD" "${env_in[@]}" prove "$@"
fi

[ $# -ge 3 ] || fail "usage: perl_matrix.sh VERSION SUITE FOLDER... -- PROVE_ARGUMENTS..."
version=$1 suite=$2
shift 2
[ "$(id -u)" -eq 0 ] || fail "chroot and mounts need root: run the tests as root, as CI does"
for tool in mmdebstrap unshare chroot flock; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh test"
done
# Said here, or the failed fetch below would blame the network.
unshare --mount --propagation private true 2>/dev/null ||
  fail "no mount namespace of its own here (unshare --mount fails): in a chroot, / must be a" \
    "mount point (bind its folder onto itself)"
cache=${VANTREL_PERL_CACHE:-/var/cache/vantrel}
max_days=${VANTREL_PERL_CACHE_DAYS:-30}
mirror=${VANTREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
mkdir -p "$cache/.perl-mnt"

# One run at a time chooses or makes the suite's chroot; each run then holds a shared lock on
# the one it uses, so that an older one is removed only when no run is using it.
exec 8>"$cache/.perl-$suite.lock"
flock 8
rm -rf "$cache/perl-$suite-"*.part
newest=$(find "$cache" -maxdepth 1 -type d -name "perl-$suite-[0-9]*" | sort | tail -1)
if [ -n "$newest" ]; then
  made=${newest##*-}
  age=$((($(date -u +%s) - $(date -u -d "$made" +%s)) / 86400))
  if [ "$age" -gt "$max_days" ]; then
    echo "== $newest is $age days old: making a fresh one"
    stale=$newest
    newest=""
  fi
fi
if [ -z "$newest" ]; then
  newest=$cache/perl-$suite-$(date -u +%Y%m%d)
  log=$(mktemp)
  trap 'rm -rf "$newest.part" "$log"' EXIT
  trap 'exit 1' INT TERM
  started=$SECONDS
  echo "== making $newest from Debian $suite"
  # mmdebstrap mounts /proc and /dev in the chroot while it installs: in a namespace of its own.
  if ! (close_inherited_fds && exec unshare --mount --propagation private \
       mmdebstrap --quiet --variant=minbase --include=perl "$suite" "$newest.part" "$mirror") >"$log" 2>&1; then
    tail -20 "$log" >&2
    what="Debian $suite (Perl $version) could not be fetched from $mirror: check the network,"
    what+=" or set VANTREL_DEBIAN_MIRROR to a mirror that still serves $suite (an old release moves"
    what+=" to http://archive.debian.org/debian)"
    [ -n "${stale:-}" ] && what+=", or set VANTREL_PERL_CACHE_DAYS to keep using $stale"
    fail "$what"
  fi
  mv "$newest.part" "$newest"
  rm -f "$log"
  trap - EXIT
  echo "== made in $((SECONDS - started)) s"
fi
find "$cache" -maxdepth 1 -type d -name "perl-$suite-[0-9]*" ! -path "$newest" -print0 |
  while IFS= read -r -d '' old; do
    if flock -n -x "$old.use" true; then rm -rf "$old" "$old.use"; fi
  done
exec 9>"$newest.use"
flock -s 9
exec 8>&-

unshare --mount --propagation private "$0" --inside "$newest" "$cache/.perl-mnt" "$version" "$@"
