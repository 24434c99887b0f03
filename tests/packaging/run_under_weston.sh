#!/bin/sh
# Runs a command inside a private, headless Weston compositor:
#
#   run_under_weston.sh <command> [argument...]
#
# The command gets its own XDG_RUNTIME_DIR, WAYLAND_DISPLAY naming the compositor and
# QT_QPA_PLATFORM=wayland. Exits with the command's status, or with 77 (skipped) when Weston
# cannot start here; its log then goes to standard error.
set -u

weston_bin=$(command -v weston) || { echo "weston is not installed" >&2; exit 77; }

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-wayland.XXXXXX") || exit 1
chmod 700 "$runtime"
socket=kelvora-test
weston_pid=
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null
        wait "$weston_pid" 2>/dev/null
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

XDG_RUNTIME_DIR=$runtime "$weston_bin" --backend=headless-backend.so --socket="$socket" \
    --width=1280 --height=1024 --idle-time=0 --no-config --log="$runtime/weston.log" \
    >"$runtime/weston.out" 2>&1 &
weston_pid=$!

# Weston is ready once it listens on its socket; it takes well under a second.
tries=0
while [ ! -S "$runtime/$socket" ]; do
    if ! kill -0 "$weston_pid" 2>/dev/null || [ "$tries" -ge 200 ]; then
        echo "Weston did not start; skipping." >&2
        cat "$runtime/weston.out" "$runtime/weston.log" >&2 2>/dev/null
        exit 77
    fi
    tries=$((tries + 1))
    sleep 0.05
done

XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
status=$?
exit $status
