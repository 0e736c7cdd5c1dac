#!/usr/bin/env bash
# The Windows zip as a Windows user gets it: unpacked into a folder with blanks in its name
# in a fresh Wine prefix, started from there with nothing set up for it (no WINEPATH, no Qt
# variables), used through its windows on an X server of the test's own. The same title is
# saved twice, and the script must be the one the Linux program writes from the same fields.
#   test_windows_zip.sh ZIP LINUX_BUILD
set -euo pipefail

zip=$1
linux_build=$2

work=$(mktemp -d)
app_pids=()
xvfb_pid=
cleanup() {
    # The prefix's own Wine server, and with it every program of the prefix.
    [ -d "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    stop_started
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$work"/linux.log "$work"/wine.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -20 "$log"; } >&2
    done
    exit 1
}

# shellcheck source=drive_program.sh
. "$(dirname "$0")/drive_program.sh"

[ -f "$zip" ] || fail "no zip at $zip"
[ -x "$linux_build/bin/vantrel" ] || fail "no Linux program in $linux_build/bin to compare with"

# --- A fresh Wine prefix, of this test only ----------------------------------------

# Wine links the prefix's Documents and Desktop to the home folder: one of ours.
export HOME="$work/home"
mkdir "$HOME"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
while IFS='=' read -r name _; do
    case $name in QT_* | WINEQT_*) unset "$name" ;; esac
done < <(env)
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot"; }
wineserver -w
# Windows has Arial and Microsoft Sans Serif; Wine's own fonts and Liberation stand in.
cp /usr/share/wine/fonts/*.ttf /usr/share/fonts/truetype/liberation/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

documents="$WINEPREFIX/drive_c/users/$(id -un)/Documents"
[ -d "$documents" ] || fail "the prefix has no Documents folder"
parent="$documents/Mijn programma's"
mkdir "$parent"
unzip -q "$zip" -d "$parent"
top=$(basename "$zip" .zip)
folder="$parent/$top"
[ -f "$folder/vantrel.exe" ] || fail "the zip holds no $top/vantrel.exe"
# A program for the desktop, not for a console window, that tells Explorer its version.
x86_64-w64-mingw32-objdump -p "$folder/vantrel.exe" | grep 'Subsystem.*(Windows GUI)' >/dev/null ||
    fail "vantrel.exe is not a GUI program"
version=${top#Vantrel-}
version=${version%-win64}
strings -el -n 3 "$folder/vantrel.exe" | grep -A1 -x ProductVersion | grep -x "$version" >/dev/null ||
    fail "vantrel.exe has no version resource saying $version"
for f in header.txt footer.txt mailer.cgi readme.txt; do
    cmp -s "$linux_build/bin/$f" "$folder/$f" || fail "the zip's $f is not the program's"
done

# --- Publishing, loaded only when used ------------------------------------------------

publishing=vantrel_publishing.dll
[ -f "$folder/$publishing" ] || fail "the zip holds no $publishing beside vantrel.exe"
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
# libcurl and libssh2 are the publishing library's imports, and no other file's of the folder
# (the libraries the program itself loads at start).
imports "$folder/$publishing" | grep -qix libcurl.dll || fail "$publishing does not import libcurl.dll"
[ -f "$folder/libcurl.dll" ] && [ -f "$folder/libssh2.dll" ] || fail "libcurl.dll or libssh2.dll is not in the zip"
while IFS= read -r -d '' binary; do
    [ "$(basename "$binary")" = "$publishing" ] && continue
    if imports "$binary" | grep -Eix 'libcurl\.dll|libssh2\.dll'; then
        fail "$(basename "$binary") imports libcurl: publishing belongs in $publishing"
    fi
done < <(find "$folder" -maxdepth 1 -iname '*.exe' -print0 -o -maxdepth 1 -iname '*.dll' ! -iname 'libcurl.dll' ! -iname 'libssh2.dll' -print0)

# --- The Linux program, for the script to compare with ----------------------------

linux_folder="$work/linux program"
mkdir "$linux_folder"
cp "$linux_build"/bin/{vantrel,header.txt,footer.txt,mailer.cgi,readme.txt} "$linux_folder/"

start_x_server
export LANG=C.UTF-8

# The publishing library loads from the unpacked folder with its DLLs: a check that reaches no
# server. Without the library the program says so and fails as a publish does.
out=$(cd "$documents" && wine "$folder/vantrel.exe" --verify http://127.0.0.1:1/form.cgi --language en 2>&1) &&
    rc=0 || rc=$?
[ "$rc" -eq 1 ] && grep -q "cannot be reached" <<<"$out" || fail "--verify under Wine gave status $rc: $out"
mv "$folder/$publishing" "$work/$publishing"
out=$(cd "$documents" && wine "$folder/vantrel.exe" --publish form.cgi --language nl 2>&1) && rc=0 || rc=$?
mv "$work/$publishing" "$folder/$publishing"
[ "$rc" -eq 1 ] && grep -qF "Publiceren kan niet: $publishing ontbreekt" <<<"$out" ||
    fail "--publish under Wine without $publishing gave status $rc: $out"
title="Mijn formulier"

# Starts in Dutch, saves $title through the windows, and ends the program.
save_and_exit() {
    local pid=$1 main
    save_through_windows "" "$title"
    main=$(window_of "Brennock scripting Vantrel") || fail "the main window is gone"
    # Once more, the same title: the script written first must be replaced.
    echo "not the script" >"$2/$title.cgi"
    click_client "$main" "$main_client_h" "$save_x" "$save_y"
    box=$(wait_window "Vantrel")
    xdotool mousemove --window "$box" 20 20 key Return
    wait_until no_window "Vantrel" || fail "the second message box did not close on Return"
    exit_through_menu "$pid"
}

(cd "$linux_folder" && QT_QPA_PLATFORM=xcb exec ./vantrel) >"$work/linux.log" 2>&1 &
app_pids+=($!)
save_and_exit $! "$linux_folder"

# From another folder of the prefix, as from a shortcut: the program finds its files itself.
(cd "$documents" && exec wine "$folder/vantrel.exe") >"$work/wine.log" 2>&1 &
save_and_exit $! "$folder"

script="$folder/$title.cgi"
[ -f "$script" ] || { cat "$work/wine.log"; fail "no script at $script"; }
[ "$(cat "$script")" != "not the script" ] || fail "the second Save did not replace the script"
cmp "$linux_folder/$title.cgi" "$script" || fail "the script differs from the Linux program's"
leftovers=$(cd "$folder" && find . -name '.vantrel-save-*')
[ -z "$leftovers" ] || fail "temporary files left behind: $leftovers"
[ ! -e "$documents/$title.cgi" ] || fail "the program saved into the folder it was started from"

echo "PASS"
