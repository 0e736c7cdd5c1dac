#!/bin/sh
# Adds Vantrel to your application menu, pointing at the folder this script lies in.
# Run it again after moving the folder.
set -eu

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd -P)
program=$here/vantrel
# A menu entry is one line per key and can spell only a tab among the control characters.
if printf '%s' "$here" | tr -d '\t' | LC_ALL=C grep -q '[[:cntrl:]]' ||
   [ "$(printf '%s\n' "$here" | wc -l)" -ne 1 ]; then
    echo "add-to-menu.sh: a menu entry cannot hold this folder's name: $here" >&2
    exit 1
fi
if [ ! -x "$program" ] || [ ! -f "$here/vantrel.desktop" ]; then
    echo "add-to-menu.sh: no Vantrel program in $here" >&2
    exit 1
fi

data=${XDG_DATA_HOME:-$HOME/.local/share}
apps=$data/applications
icons=$data/icons/hicolor

for png in "$here"/icons/hicolor/*/apps/vantrel.png; do
    [ -f "$png" ] || continue
    size=$(basename -- "$(dirname -- "$(dirname -- "$png")")")
    mkdir -p -- "$icons/$size/apps"
    cp -f -- "$png" "$icons/$size/apps/vantrel.png"
done

# Exec takes the program as a quoted argument: \ " ` $ get a backslash inside the
# quotes, then the entry's string escapes double every backslash and spell a tab
# \t, and % is doubled so it is not read as a field code; the entry's own %f, the script
# a desktop opens with it, follows. TryExec is a plain string.
exec_value=$(printf '%s\n' "$program" |
    sed -e 's/[\\"`$]/\\&/g' -e 's/^/"/' -e 's/$/"/' -e 's/\\/\\\\/g' -e 's/\t/\\t/g' -e 's/%/%%/g')
tryexec_value=$(printf '%s\n' "$program" | sed -e 's/\\/\\\\/g' -e 's/\t/\\t/g')

mkdir -p -- "$apps"
entry=$apps/vantrel.desktop
tmp=$(mktemp "$apps/.vantrel.desktop.XXXXXX")
trap 'rm -f -- "$tmp"' EXIT
# Values pass through the environment: awk -v would read backslashes as escapes.
VANTREL_EXEC=$exec_value VANTREL_TRYEXEC=$tryexec_value awk '
    /^#/ { next }
    /^TryExec=/ { next }
    /^Exec=/ {
        print "Exec=" ENVIRON["VANTREL_EXEC"] " %f"
        print "TryExec=" ENVIRON["VANTREL_TRYEXEC"]
        next
    }
    { print }
' "$here/vantrel.desktop" >"$tmp"
chmod 644 -- "$tmp"
mv -f -- "$tmp" "$entry"
trap - EXIT

if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q -- "$apps" 2>/dev/null || true
fi
echo "Vantrel is in your menu: $entry"
