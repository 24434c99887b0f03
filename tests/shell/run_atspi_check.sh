#!/bin/sh
# Runs an AT-SPI check (atspi_sliders.py, tests/journal/atspi_journal.py) against a program,
# in a session bus of its own and a fresh home, on the X display in DISPLAY:
#
#   run_atspi_check.sh <python> <check.py> <program>
#
# Exits 77 (skipped) when no session bus can be started; otherwise with the check's status.
set -u

python=$1
script=$2
program=$3

if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "dbus-run-session is missing: no session bus, the check is skipped"
    exit 77
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-atspi.XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
trap 'exit 1' INT TERM
mkdir -m 700 "$home/runtime"

if ! HOME=$home XDG_RUNTIME_DIR=$home/runtime dbus-run-session -- true 2>"$home/bus.log"; then
    echo "the session bus cannot start, the check is skipped:"
    cat "$home/bus.log"
    exit 77
fi
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime \
    dbus-run-session -- "$python" "$script" "$program"
