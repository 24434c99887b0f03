#!/bin/sh
# Runs a command inside a private, headless Weston compositor:
#
#   run_under_weston.sh <command> [argument...]
#
# The command gets its own XDG_RUNTIME_DIR, WAYLAND_DISPLAY naming the compositor and
# QT_QPA_PLATFORM=wayland. Exits with the command's status, or with 77 (skipped) when Weston
# cannot start here; its log then goes to standard error.
set -u
. "$(dirname "$0")/../support/private_server.sh"

weston_bin=$(command -v weston) || { echo "weston is not installed" >&2; exit 77; }

server_folder wayland
socket=kelvora-test
XDG_RUNTIME_DIR=$runtime "$weston_bin" --backend=headless-backend.so --socket="$socket" \
    --width=1280 --height=1024 --idle-time=0 --no-config --log="$runtime/weston.log" \
    >"$runtime/weston.out" 2>&1 &
server_pid=$!

# Weston is ready once it listens on its socket; it takes well under a second.
server_ready() { [ -S "$runtime/$socket" ]; }
server_wait 200 77 "Weston did not start; skipping." "$runtime/weston.out" "$runtime/weston.log"

XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
status=$?
exit $status
