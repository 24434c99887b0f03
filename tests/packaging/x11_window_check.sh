#!/bin/sh
# Starts the program from its menu entry on the X11 display in $DISPLAY (see
# run_under_xvfb.sh) and checks what a
# desktop sees of its main window:
#
#   x11_window_check.sh <desktop file> <folder holding the program> [screenshot.png]
#
# The desktop entry's Exec command is run with that folder first on PATH, in a private
# XDG_RUNTIME_DIR. Checked: the main window appears at its fixed size of 728 x 562 pixels,
# its WM_CLASS class is the entry's StartupWMClass (so docks group it with the entry) and it
# carries an icon. The program is ended afterwards. Needs xwininfo and xprop (x11-utils).
set -u

desktop=$1
bindir=$2
shot=${3:-}

value() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
exec_line=$(value Exec)
wm_class=$(value StartupWMClass)
[ -n "$exec_line" ] || { echo "no Exec in $desktop" >&2; exit 1; }
[ -n "$wm_class" ] || { echo "no StartupWMClass in $desktop" >&2; exit 1; }

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-x11.XXXXXX") || exit 1
chmod 700 "$runtime"
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The entry's command as a menu would run it (it takes no field codes).
PATH="$bindir:$PATH" XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb sh -c "exec $exec_line" &
pid=$!

# The main window's line in the window tree: id "caption": ("instance" "class") WxH+X+Y
line=
tries=0
while [ -z "$line" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
        echo "the main window did not appear" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
    line=$(xwininfo -root -tree | grep '"Quelt Kelvora - ' | head -n 1)
done
echo "main window: $line"

status=0
case "$line" in
*"\"$wm_class\")"*) ;;
*) echo "WM_CLASS class is not StartupWMClass \"$wm_class\"" >&2; status=1 ;;
esac
case "$line" in
*" 728x562+"*) ;;
*) echo "the main window is not 728 x 562 pixels" >&2; status=1 ;;
esac
id=$(echo "$line" | awk '{ print $1 }')
if ! xprop -id "$id" _NET_WM_ICON | grep -q 'Icon ('; then
    echo "the main window carries no icon" >&2
    status=1
fi
if [ -n "$shot" ] && command -v import >/dev/null; then
    import -window root "$shot"
fi
exit $status
