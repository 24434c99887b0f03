#!/bin/sh
# In a Wayland session (see run_under_weston.sh): starts the program, waits until it runs as
# the user's instance, then starts it again. The second start must hand over and end with
# status 0 within 15 seconds while the first keeps running.
#
#   wayland_second_start.sh <program>
set -u
program=$1

"$program" &
pid=$!
cleanup() { kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; }
trap cleanup EXIT

lock="$XDG_RUNTIME_DIR/Quelt Kelvora.lock"
tries=0
until [ -e "$lock" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 300 ]; then
        echo "the program did not start on Wayland" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done

timeout 15 "$program"
second=$?
if ! kill -0 "$pid" 2>/dev/null; then
    echo "the first instance ended" >&2
    exit 1
fi
echo "second start on Wayland ended with status $second"
exit "$second"
