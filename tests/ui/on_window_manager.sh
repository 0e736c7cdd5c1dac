#!/usr/bin/env bash
# Runs a test program on an X server of its own with a real window manager (openbox), which
# frames the windows and places them as a desktop does; both are stopped afterwards.
#   on_window_manager.sh PLATFORM PROGRAM [ARGS...]
# PLATFORM is Qt's platform plugin: xcb for the Linux build, windows for the Windows build,
# whose PROGRAM is then Wine (the build's emulator) followed by the .exe.
set -euo pipefail
platform=$1
shift

root=$(mktemp -d /tmp/vantrel-wm-XXXXXX)
xvfb= wm=
cleanup() {
    # This run's own Wine server, which still writes the prefix's registry as it ends.
    if [ -d "$root/wine-prefix" ]; then
        WINEPREFIX=$root/wine-prefix wineserver -k 2>/dev/null || true
        WINEPREFIX=$root/wine-prefix wineserver -w 2>/dev/null || true
    fi
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

for number in $(shuf -i 300-899 -n 50); do
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [ -S "/tmp/.X11-unix/X$number" ] || ! kill -0 "$xvfb" 2>/dev/null && break
        sleep 0.05
    done
    if kill -0 "$xvfb" 2>/dev/null && [ -S "/tmp/.X11-unix/X$number" ]; then
        export DISPLAY=":$number"
        break
    fi
    wait "$xvfb" 2>/dev/null || true
    xvfb=
done
[ -n "$xvfb" ] || { echo "FAIL: no X server could be started"; exit 1; }

# openbox with a configuration folder of the run's own, so that no user's settings count.
export XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$root"
openbox --sm-disable >"$root/openbox.log" 2>&1 &
wm=$!
# Ready once it has taken the screen's window manager selection.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { cat "$root/openbox.log"; echo "FAIL: openbox did not start"; exit 1; }

# Wine's desktop process lives as long as the prefix's Wine server and stays on the display it
# first saw: this run has a prefix of its own, so that its windows go to this X server.
[ "$platform" = windows ] && export VANTREL_WINEPREFIX=$root/wine-prefix
QT_QPA_PLATFORM=$platform "$@"
