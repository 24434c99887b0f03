#!/bin/sh
# Runs a command on a private Xvfb X server (1280 x 1024, 24 bits, unless KELVORA_XVFB_SCREEN
# gives another size as WIDTHxHEIGHTxDEPTH):
#
#   run_under_xvfb.sh <command> [argument...]
#
# The server picks a free display number itself (-displayfd), so runs side by side never
# race for one as `xvfb-run -a` can, and it does not reset when its last client leaves
# (-noreset), so a client that comes and goes cannot make the next one's connection fail.
# Exits with the command's status.
set -u

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-xvfb.XXXXXX") || exit 1
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

Xvfb -displayfd 3 -screen 0 "${KELVORA_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
    3>"$runtime/display" \
    >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!

# The server writes its display number once it accepts connections.
tries=0
until [ -s "$runtime/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$tries" -ge 200 ]; then
        echo "Xvfb did not start" >&2
        cat "$runtime/xvfb.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done

DISPLAY=:$(cat "$runtime/display") "$@"
status=$?
exit $status
