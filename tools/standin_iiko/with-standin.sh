#!/bin/sh
# Runs a command while the stand-in iiko server serves a table, and stops the server
# when the command ends. The command finds the server's port in
# ORVINTA_STANDIN_IIKO_PORT (on every address of the table).
#   with-standin.sh <orvinta_standin_iiko> <table> [--port N] -- <command> [args...]
set -eu
standin=$1
table=$2
shift 2
port=0
if [ "${1:-}" = "--port" ]; then
    port=$2
    shift 2
fi
[ "${1:-}" = "--" ] && shift
dir=$(mktemp -d)
"$standin" --table "$table" --port "$port" --lifetime 600 >"$dir/out" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
i=0
until grep -q '^ready ' "$dir/out"; do
    i=$((i + 1))
    if [ "$i" -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "with-standin.sh: the stand-in iiko server did not start" >&2
        exit 1
    fi
    sleep 0.05
done
ORVINTA_STANDIN_IIKO_PORT=$(sed -n 's/^ready //p' "$dir/out")
export ORVINTA_STANDIN_IIKO_PORT
status=0
"$@" || status=$?
exit "$status"
