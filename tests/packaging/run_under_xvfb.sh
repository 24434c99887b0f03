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
. "$(dirname "$0")/../support/private_server.sh"

server_folder xvfb
Xvfb -displayfd 3 -screen 0 "${KELVORA_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
    3>"$runtime/display" \
    >"$runtime/xvfb.log" 2>&1 &
server_pid=$!

# The server writes its display number once it accepts connections.
server_ready() { [ -s "$runtime/display" ]; }
server_wait 200 1 "Xvfb did not start" "$runtime/xvfb.log"

DISPLAY=:$(cat "$runtime/display") "$@"
status=$?
exit $status
