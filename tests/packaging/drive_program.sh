# Drives the program through its windows on an X server, with pointer clicks and key
# presses placed from the designed layout; sourced by the packaging tests, which define
# `fail` and `$work` first.

# Polls a command for up to 20 seconds.
wait_until() {
    local tries=200
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# An X server of the test's own, with no window manager; its id goes to $xvfb_pid for the
# caller's clean-up.
start_x_server() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    wait_until test -s "$work/display" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    export DISPLAY=":$(tr -d '\n' <"$work/display")"
}

# Ends what the test started: those of its programs ($app_pids) still running, and its X server.
stop_started() {
    local pid
    # Only a program of ours: a finished one's id may be another's by now.
    for pid in "${app_pids[@]}"; do
        case $(readlink "/proc/$pid/exe" 2>/dev/null) in
        "$work"/*) kill "$pid" 2>/dev/null || true ;;
        esac
    done
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}

# Designed sizes and places, in pixels at 15 twips a pixel.
startup_client_h=$((1920 / 15))
main_client_h=$((8040 / 15))
# Five tabs: the three designed ones, "Script" and "Limieten".
tab_w=$((7095 / 5))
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
    main=$(window_of "Brennock scripting Vantrel") || fail "the main window is gone"
    h=$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p')
    bar=$((h - main_client_h))
    [ "$bar" -gt 0 ] || fail "the main window has no menu bar"
    # The menu is the window that was not there before the click on "CGI", the bar's first title.
    local before
    before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
    xdotool mousemove --window "$main" 12 $((bar / 2)) click 1
    popup_of() {
        comm -13 <(echo "$before") <(xdotool search --onlyvisible --name '' 2>/dev/null | sort) | grep -m1 .
    }
    wait_until popup_of >/dev/null || fail "the CGI menu did not open"
    popup=$(popup_of)
    # "Exit" is the last item, at the bottom of the list.
    eval "$(xdotool getwindowgeometry --shell "$popup")"
    xdotool mousemove --window "$popup" $((WIDTH / 2)) $((HEIGHT - 12)) click 1
    wait_until process_gone "$pid" || fail "Exit did not end the program"
}
