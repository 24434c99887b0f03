#!/bin/sh
# Validates a menu entry with desktop-file-validate and fails on any error or warning:
#
#   validate_desktop_file.sh <desktop-file-validate> <file.desktop>
#
# Debian 12's validator (0.26) predates version 1.5 of the desktop entry format, whose
# SingleMainWindow key the entry uses; its two complaints about exactly that are let through
# when it does not know the version. Every other message counts.
set -u
validator=$1
file=$2

report=$("$validator" "$file" 2>&1)
status=$?
printf '%s\n' "$report"

if printf '%s\n' "$report" | grep -q 'value "1.5" for key "Version" in group "Desktop Entry" is not a known version'; then
    rest=$(printf '%s\n' "$report" \
        | grep -v 'value "1.5" for key "Version" in group "Desktop Entry" is not a known version' \
        | grep -v 'file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"')
    if printf '%s\n' "$rest" | grep -q 'error:\|warning:'; then
        exit 1
    fi
    exit 0
fi
if [ "$status" -ne 0 ] || printf '%s\n' "$report" | grep -q 'error:\|warning:'; then
    exit 1
fi
exit 0
