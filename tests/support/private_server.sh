# Sourced by the scripts that run a command beside a server of their own (Xvfb, a window
# manager, Weston): a private folder for the server's files, the server stopped and the folder
# removed when the script exits, and a wait until the server is ready.
#
#   . "$(dirname "$0")/../support/private_server.sh"
#   server_folder NAME          $runtime: a new folder of the user's alone
#   SERVER ... &                the server, its files in $runtime
#   server_pid=$!
#   server_ready() { ...; }     true once the server accepts clients
#   server_wait TRIES STATUS MESSAGE [LOG...]
#                               waits for server_ready, 0.05 s a try; if the server ends or
#                               the tries run out first, prints the message and the logs on
#                               standard error and exits with STATUS

server_pid=
runtime=

server_stop() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    if [ -n "$runtime" ]; then
        rm -rf "$runtime"
    fi
}

server_folder() {
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/kelvora-$1.XXXXXX") || exit 1
    chmod 700 "$runtime"
    trap server_stop EXIT
    trap 'exit 1' INT TERM
}

server_wait() {
    tries=0
    until server_ready; do
        if ! kill -0 "$server_pid" 2>/dev/null || [ "$tries" -ge "$1" ]; then
            status=$2
            echo "$3" >&2
            shift 3
            for log in "$@"; do
                cat "$log" >&2 2>/dev/null
            done
            exit "$status"
        fi
        tries=$((tries + 1))
        sleep 0.05
    done
}
