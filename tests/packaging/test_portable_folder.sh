#!/usr/bin/env bash
# Installs the program folder, packs and unpacks it, and uses it the way a web
# author would: start it from anywhere, save a script through its windows, and
# add it to the menu and start it from there.
#   test_portable_folder.sh SOURCE_DIR BUILD_DIR CMAKE CPACK
# The installed program reads no command line or environment, so it is driven
# from outside, on its own X server, with pointer clicks and key presses placed
# from the designed layout.
set -euo pipefail

source=$1
build=$2
cmake=$3
cpack=$4

work=$(mktemp -d)
app_pids=()
xvfb_pid=

cleanup() {
    stop_started
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# shellcheck source=drive_program.sh
. "$(dirname "$0")/drive_program.sh"

files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# --- The installed folder ------------------------------------------------------

prefix="$work/install prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install"; }

read -r -a data_files <<<"${VANTREL_DATA_FILES:?the list of data files comes from ctest}"
publishing=${VANTREL_PUBLISHING_MODULE:?the name of the publishing library comes from ctest}
icon_sizes=(16 24 32 48 64 128 256)
expected=(vantrel "$publishing" vantrel.desktop add-to-menu.sh "${data_files[@]}")
for size in "${icon_sizes[@]}"; do
    expected+=("icons/hicolor/${size}x${size}/apps/vantrel.png")
done
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(files_under "$prefix") ||
    fail "the installed folder holds other files than expected"

[ -x "$prefix/vantrel" ] || fail "the installed program is not executable"
[ -x "$prefix/add-to-menu.sh" ] || fail "the menu-entry script is not executable"
# The program looks for libraries of its own only inside its folder, never beside or above it.
runpath=$(readelf -d "$prefix/vantrel" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
[ -z "$runpath" ] || [ "$runpath" = '$ORIGIN' ] || fail "the program's RUNPATH leaves its folder: $runpath"
# Byte for byte what the build laid beside the program, mailer.cgi as the build assembled it.
for f in "${data_files[@]}"; do
    cmp -s "$build/bin/$f" "$prefix/$f" || fail "$f differs from the build's $f"
done
[ ! -e "$source/data/mailer.cgi" ] || fail "data/mailer.cgi is kept by hand again: the build assembles it from data/mailer/"
for size in "${icon_sizes[@]}"; do
    png="$prefix/icons/hicolor/${size}x${size}/apps/vantrel.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
    # A drawn globe, not an empty square: more than a handful of colours.
    colours=$(identify -format '%k' "$png")
    [ "$colours" -ge 4 ] || fail "$png has only $colours colours"
done
desktop-file-validate "$prefix/vantrel.desktop" || fail "the folder's menu entry is not valid"

# --- Publishing, loaded only when used ----------------------------------------------

# libcurl and what it pulls in load with the publishing library, never with the program.
transfers='/lib(curl|ssh2)\.'
ldd "$prefix/$publishing" | grep -Eq "$transfers" || fail "$publishing does not load libcurl: what does it publish with?"
if ldd "$prefix/vantrel" | grep -E "$transfers"; then
    fail "the program itself loads libcurl again: publishing belongs in $publishing"
fi
# The installed library loads from the installed folder: a check that reaches no server.
out=$("$prefix/vantrel" --verify http://127.0.0.1:1/form.cgi --language en 2>&1) && rc=0 || rc=$?
[ "$rc" -eq 1 ] && grep -q "cannot be reached" <<<"$out" ||
    fail "--verify from the installed folder gave status $rc: $out"
# Without the library the program says so, in the author's language, and fails as a publish does.
bare="$work/without publishing"
cp -a "$prefix" "$bare"
rm "$bare/$publishing"
for check in "en|--publish form.cgi sftp://user@127.0.0.1:1/cgi-bin/|Publishing is not available: $publishing is missing" \
             "nl|--verify http://127.0.0.1:1/form.cgi|Publiceren kan niet: $publishing ontbreekt" \
             "en|--test-message http://127.0.0.1:1/form.cgi --email a@example.org|Publishing is not available"; do
    IFS='|' read -r language arguments said <<<"$check"
    read -r -a arguments <<<"$arguments"
    out=$("$bare/vantrel" "${arguments[@]}" --language "$language" 2>&1 </dev/null) && rc=0 || rc=$?
    [ "$rc" -eq 1 ] && grep -qF "$said" <<<"$out" ||
        fail "${arguments[0]} without $publishing gave status $rc: $out"
done

# --- The archives --------------------------------------------------------------

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
tgz=("$work"/packages/*.tar.gz)
zip=("$work"/packages/*.zip)
[ ${#tgz[@]} -eq 1 ] && [ -f "${tgz[0]}" ] || fail "cpack made no single .tar.gz"
[ ${#zip[@]} -eq 1 ] && [ -f "${zip[0]}" ] || fail "cpack made no single .zip"
top=$(basename "${tgz[0]}" .tar.gz)
[ "$(basename "${zip[0]}" .zip)" = "$top" ] || fail "the two archives are named differently"

# Both archives hold exactly the installed folder, under one top folder.
for archive in "${tgz[0]}" "${zip[0]}"; do
    listing=$(cd "$work" && "$cmake" -E tar tf "$archive" | grep -v '/$' | LC_ALL=C sort)
    diff <(files_under "$prefix" | sed "s|^|$top/|") <(printf '%s\n' "$listing") ||
        fail "$(basename "$archive") does not hold the installed folder"
done

unpacked_parent="$work/Mijn programma's"
mkdir "$unpacked_parent"
tar -xzf "${tgz[0]}" -C "$unpacked_parent"
folder="$unpacked_parent/$top"
[ -x "$folder/vantrel" ] || fail "the unpacked program is not executable"
[ -x "$folder/add-to-menu.sh" ] || fail "the unpacked menu-entry script is not executable"

# --- An X server of our own ----------------------------------------------------

start_x_server
# As on a desktop: Qt picks the X server by itself.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

check_saved_script() {
    local script=$1
    [ -f "$script" ] || fail "no script at $script"
    [ -x "$script" ] || fail "$script is not executable"
    [ "$(head -c 15 "$script")" = "#!/usr/bin/perl" ] || fail "$script does not start with #!/usr/bin/perl"
}

# --- Started from another folder, saving beside itself --------------------------

elsewhere="$work/some other folder"
mkdir "$elsewhere"
(cd "$elsewhere" && exec "$folder/vantrel") >"$work/app.log" 2>&1 &
app=$!
app_pids+=("$app")
title="Mijn formulier"
save_through_windows "$app" "$title"
check_saved_script "$folder/$title.cgi"
[ -z "$(ls -A "$elsewhere")" ] || fail "the program wrote into the current folder: $(ls -A "$elsewhere")"
exit_through_menu "$app"
rc=0
wait "$app" || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/app.log"; fail "the program ended with status $rc"; }

# --- The menu entry --------------------------------------------------------------

export HOME="$work/home"
mkdir "$HOME"
unset XDG_DATA_HOME
menu="$HOME/.local/share/applications/vantrel.desktop"

# The entry must start the program from folders whose names need the Exec key's
# quoting; the folder is moved there whole, as a user would.
names=(
    "Vantrel met spaties"
    "it's \"quoted\""
    'costs $HOME and `date`'
    'back\slash \\ twice'
    "semi;colon & <angle> | pipe * ? # (x)"
    "tab	and ünïcode"
)
first=1
for name in "${names[@]}"; do
    dest="$work/moved/$name"
    mkdir -p "$(dirname "$dest")"
    cp -a "$folder" "$dest"
    (cd / && "$dest/add-to-menu.sh") >"$work/menu.log" 2>&1 ||
        { cat "$work/menu.log"; fail "add-to-menu.sh failed in \"$name\""; }
    desktop-file-validate "$menu" || fail "the menu entry for \"$name\" is not valid"
    for size in "${icon_sizes[@]}"; do
        rel="${size}x${size}/apps/vantrel.png"
        cmp -s "$dest/icons/hicolor/$rel" "$HOME/.local/share/icons/hicolor/$rel" ||
            fail "icon $rel was not added to the user's icons"
    done

    # Launch it the way a desktop does.
    (cd / && gio launch "$menu") >"$work/launch.log" 2>&1 ||
        { cat "$work/launch.log"; fail "gio could not launch the entry for \"$name\""; }
    wait_until has_window "Select your language" || fail "the entry for \"$name\" started no program"
    start=$(window_of "Select your language")
    pid=$(xdotool getwindowpid "$start")
    app_pids+=("$pid")
    [ "$(readlink "/proc/$pid/exe")" = "$dest/vantrel" ] ||
        fail "the entry for \"$name\" started $(readlink "/proc/$pid/exe")"
    if [ "$first" = 1 ]; then
        save_through_windows "$pid" "Uit het menu"
        check_saved_script "$dest/Uit het menu.cgi"
        exit_through_menu "$pid"
        # A script opened with the entry, as a file manager does: the program gets its path,
        # through the entry's own field code (launchers other than GLib's add none of their own).
        grep -q '^Exec=.* %f$' "$menu" || fail "the menu entry takes no file: $(grep '^Exec=' "$menu")"
        (cd / && gio launch "$menu" "$dest/Uit het menu.cgi") >"$work/launch.log" 2>&1 ||
            { cat "$work/launch.log"; fail "gio could not open a script with the entry for \"$name\""; }
        wait_until has_window "Select your language" || fail "the entry started no program for a script"
        pid=$(xdotool getwindowpid "$(window_of "Select your language")")
        app_pids+=("$pid")
        tr '\0' '\n' <"/proc/$pid/cmdline" | tail -n +2 | grep -qxF "$dest/Uit het menu.cgi" ||
            fail "the entry did not pass the script to the program: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
        kill "$pid"
        wait_until process_gone "$pid" || fail "the program started on a script did not end"
        first=0
    else
        kill "$pid"
        wait_until process_gone "$pid" || fail "the program started for \"$name\" did not end"
    fi
    rm -rf "$dest"
done

# A line break cannot be written into an entry: the script refuses and keeps the last one.
before=$(cat "$menu")
dest="$work/moved/two
lines"
cp -a "$folder" "$dest"
if "$dest/add-to-menu.sh" >"$work/menu.log" 2>&1; then
    fail "add-to-menu.sh wrote an entry for a folder with a line break in its name"
fi
grep -q "cannot hold" "$work/menu.log" || fail "add-to-menu.sh did not say why it refused"
[ "$(cat "$menu")" = "$before" ] || fail "the refused folder changed the menu entry"

# A set XDG_DATA_HOME is where the entry goes.
XDG_DATA_HOME="$work/data home" "$folder/add-to-menu.sh" >/dev/null
[ -f "$work/data home/applications/vantrel.desktop" ] || fail "XDG_DATA_HOME was not used"
[ -f "$work/data home/icons/hicolor/32x32/apps/vantrel.png" ] || fail "icons did not go to XDG_DATA_HOME"

echo "PASS"
