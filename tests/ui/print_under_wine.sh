#!/usr/bin/env bash
# Prints from the Windows build under Wine to a CUPS scheduler of the test's own: Wine's print
# system uses the Unix side's CUPS, found through CUPS_SERVER. Two queues whose backend copies
# each job into a file and writes beside it how much ink each page takes (Wine's PostScript
# draws the letters as outlines, so no text can be read back); "helpdesk" is the default. The
# system's own printers are never touched. Runs as root, as CI does (see test_printing.cpp).
#   print_under_wine.sh EMULATOR TEST_PROGRAM [TEST_FUNCTION...]
set -euo pipefail
emulator=$1
program=$2
shift 2

root=$(mktemp -d /tmp/vantrel-print-XXXXXX)
scheduler=
cleanup() {
    # This run's own Wine server, which still writes the prefix's registry as it ends.
    if [ -d "$root/wine-prefix" ]; then
        WINEPREFIX=$root/wine-prefix wineserver -k 2>/dev/null || true
        WINEPREFIX=$root/wine-prefix wineserver -w 2>/dev/null || true
    fi
    if [ -n "$scheduler" ]; then
        kill "$scheduler" 2>/dev/null || true
        wait "$scheduler" 2>/dev/null || true
    fi
    rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root"/{conf,spool,cache,state,tmp,log,bin/backend,out}
for dir in filter daemon cgi-bin notifier monitor driver; do
    [ -e "/usr/lib/cups/$dir" ] && ln -s "/usr/lib/cups/$dir" "$root/bin/$dir"
done
cat >"$root/conf/cupsd.conf" <<EOF
Listen $root/cups.sock
Browsing Off
WebInterface No
LogLevel info
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
EOF
cat >"$root/conf/cups-files.conf" <<EOF
ServerRoot $root/conf
ServerBin $root/bin
RequestRoot $root/spool
CacheDir $root/cache
StateDir $root/state
TempDir $root/tmp
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
User lp
Group lp
EOF
# The ink is measured before the job itself appears, so that a job seen has its measure.
cat >"$root/bin/backend/capture" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Job capture"'; exit 0; fi
out="${DEVICE_URI#capture:}-$1"
if [ $# -ge 6 ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=inkcov -sOutputFile="$out.ink" "$out.part" >/dev/null 2>&1 || true
mv "$out.part" "$out"
EOF
# A backend readable only by its owner is run as root, so it may write our folder.
chmod 600 "$root"/conf/*.conf
chmod 700 "$root/bin/backend/capture"

/usr/sbin/cupsd -f -c "$root/conf/cupsd.conf" -s "$root/conf/cups-files.conf" >"$root/log/cupsd.out" 2>&1 &
scheduler=$!
export CUPS_SERVER=$root/cups.sock CUPS_SERVERROOT=$root/conf
unset PRINTER LPDEST
for _ in $(seq 200); do
    [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
    sleep 0.1
done
lpstat -r >/dev/null || { cat "$root/log/cupsd.out" "$root/log/error_log" 2>/dev/null; echo "FAIL: cupsd did not start"; exit 1; }
for queue in other helpdesk; do
    lpadmin -p "$queue" -E -v "capture:$root/out/$queue" -m raw 2>/dev/null
done
lpadmin -d helpdesk

# Wine keeps the printers it found in its prefix, shared by every program of that prefix:
# this run has one of its own, so that no other test sees these queues.
export VANTREL_WINEPREFIX=$root/wine-prefix
# The folder as the Windows program sees it, through Wine's Z: drive.
export VANTREL_PRINT_ROOT="Z:${root//\//\\}"
"$emulator" "$program" "$@"
