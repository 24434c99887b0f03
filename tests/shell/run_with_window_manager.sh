#!/bin/sh
# Runs a command on the X display in DISPLAY with a window manager (twm) managing it:
#
#   run_with_window_manager.sh <command> [argument...]
#
# Waits until the manager is up, tells the command so (KELVORA_TEST_WINDOW_MANAGER), and
# stops the manager afterwards. Exits with the command's status.
set -u

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-wm.XXXXXX") || exit 1
wm_pid=
cleanup() {
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb has no font files, only the built-in "fixed"; windows go where they ask to be, or
# anywhere, never placed by hand.
cat >"$runtime/twmrc" <<'RC'
RandomPlacement
NoGrabServer
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
RC
LC_ALL=C twm -f "$runtime/twmrc" >"$runtime/twm.log" 2>&1 &
wm_pid=$!

# The manager makes windows of its own once it has taken over the screen; before the command
# starts, they are the only ones.
tries=0
until xwininfo -root -children 2>/dev/null | grep -q '[1-9][0-9]* child'; do
    if ! kill -0 "$wm_pid" 2>/dev/null || [ "$tries" -ge 400 ]; then
        echo "the window manager did not start" >&2
        cat "$runtime/twm.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done

KELVORA_TEST_WINDOW_MANAGER=twm "$@"
status=$?
exit $status
