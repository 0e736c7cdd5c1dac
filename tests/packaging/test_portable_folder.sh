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
    local pid
    # Only a program of ours still running: a finished one's id may be another's by now.
    for pid in "${app_pids[@]}"; do
        case $(readlink "/proc/$pid/exe" 2>/dev/null) in
        "$work"/*) kill "$pid" 2>/dev/null || true ;;
        esac
    done
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Polls a command for up to 20 seconds.
wait_until() {
    local tries=200
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

files_under() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# --- The installed folder ------------------------------------------------------

prefix="$work/install prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install"; }

read -r -a data_files <<<"${VANTREL_DATA_FILES:?the list of data files comes from ctest}"
icon_sizes=(16 24 32 48 64 128 256)
expected=(vantrel vantrel.desktop add-to-menu.sh "${data_files[@]}")
for size in "${icon_sizes[@]}"; do
    expected+=("icons/hicolor/${size}x${size}/apps/vantrel.png")
done
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(files_under "$prefix") ||
    fail "the installed folder holds other files than expected"

[ -x "$prefix/vantrel" ] || fail "the installed program is not executable"
[ -x "$prefix/add-to-menu.sh" ] || fail "the menu-entry script is not executable"
for f in "${data_files[@]}"; do
    cmp -s "$source/data/$f" "$prefix/$f" || fail "$f differs from data/$f"
done
for size in "${icon_sizes[@]}"; do
    png="$prefix/icons/hicolor/${size}x${size}/apps/vantrel.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
    # A drawn globe, not an empty square: more than a handful of colours.
    colours=$(identify -format '%k' "$png")
    [ "$colours" -ge 4 ] || fail "$png has only $colours colours"
done
desktop-file-validate "$prefix/vantrel.desktop" || fail "the folder's menu entry is not valid"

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

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_until test -s "$work/display" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(tr -d '\n' <"$work/display")"
mkdir -m 700 "$work/runtime"
# As on a desktop: Qt picks the X server by itself.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"

# Designed sizes and places, in pixels at 15 twips a pixel.
startup_client_h=$((1920 / 15))
main_client_h=$((8040 / 15))
tab_w=$((7095 / 3))
ok_x=$(((3600 + 1095 / 2) / 15)) ok_y=$(((1560 + 375 / 2) / 15))
# The tab strip's tabs are equally wide; aim a little below the strip's top.
tab1_x=$(((960 + tab_w + tab_w / 2) / 15)) tab1_y=$((240 / 15 + 10))
text9_x=$(((960 + 1560 + 5415 / 2) / 15)) text9_y=$(((240 + 4320 + 360 / 2) / 15))
save_x=$(((6480 + 1575 / 2) / 15)) save_y=$(((7680 + 375 / 2) / 15))

# The visible window of that title (and process); prints its id.
window_of() {
    local title=$1 pid=${2:-} w
    for w in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
        if [ -z "$pid" ] || [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$pid" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
has_window() { window_of "$@" >/dev/null; }
no_window() { ! window_of "$@" >/dev/null; }
wait_window() {
    wait_until has_window "$@" || fail "no window \"$1\" appeared"
    window_of "$@"
}

# Clicks a point of a window's client area: whatever lies above it (a menu bar)
# is the window's height less the designed client height.
click_client() {
    local w=$1 client_h=$2 x=$3 y=$4 h
    h=$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^HEIGHT=//p')
    xdotool mousemove --window "$w" "$x" $((y + h - client_h)) click 1
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }

# Starts in Dutch, types the title on "Eigenschappen", saves and confirms the message.
save_through_windows() {
    local pid=$1 title=$2 start main box
    start=$(wait_window "Select your language" "$pid")
    click_client "$start" "$startup_client_h" "$ok_x" "$ok_y"
    main=$(wait_window "Brennock scripting Vantrel" "$pid")
    wait_until no_window "Select your language" "$pid" || fail "the start-up window stayed open"

    click_client "$main" "$main_client_h" "$tab1_x" "$tab1_y"
    click_client "$main" "$main_client_h" "$text9_x" "$text9_y"
    xdotool type --delay 20 "$title"
    click_client "$main" "$main_client_h" "$save_x" "$save_y"

    box=$(wait_window "Vantrel" "$pid")
    xdotool mousemove --window "$box" 20 20 key Return
    wait_until no_window "Vantrel" "$pid" || fail "the message box did not close on Return"
}

# Ends the program through CGI > Exit on its menu bar.
exit_through_menu() {
    local pid=$1 main h bar popup w
    main=$(window_of "Brennock scripting Vantrel" "$pid") || fail "the main window is gone"
    h=$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p')
    bar=$((h - main_client_h))
    [ "$bar" -gt 0 ] || fail "the main window has no menu bar"
    # "CGI" is the first title on the bar.
    xdotool mousemove --window "$main" 12 $((bar / 2)) click 1
    popup_of() {
        for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            [ "$w" != "$main" ] && { echo "$w"; return 0; }
        done
        return 1
    }
    wait_until popup_of >/dev/null || fail "the CGI menu did not open"
    popup=$(popup_of)
    # Two items, "Info" over "Exit".
    eval "$(xdotool getwindowgeometry --shell "$popup")"
    xdotool mousemove --window "$popup" $((WIDTH / 2)) $((HEIGHT * 3 / 4)) click 1
    wait_until process_gone "$pid" || fail "Exit did not end the program"
}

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
