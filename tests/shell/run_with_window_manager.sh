#!/bin/sh
# Runs a command on the X display in DISPLAY with a window manager (twm) managing it:
#
#   run_with_window_manager.sh <command> [argument...]
#
# Waits until the manager is up, tells the command so (KELVORA_TEST_WINDOW_MANAGER), and
# stops the manager afterwards. Exits with the command's status.
set -u
. "$(dirname "$0")/../support/private_server.sh"

server_folder wm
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
server_pid=$!

# The manager makes windows of its own once it has taken over the screen; before the command
# starts, they are the only ones.
server_ready() { xwininfo -root -children 2>/dev/null | grep -q '[1-9][0-9]* child'; }
server_wait 400 1 "the window manager did not start" "$runtime/twm.log"

KELVORA_TEST_WINDOW_MANAGER=twm "$@"
status=$?
exit $status
