#!/usr/bin/env bash
# Builds the program and starts it. Without APPDATA set (any Linux machine), it runs
# on a sandbox folder seeded with sample servers and the stand-in client. While it runs,
# the stand-in iiko server answers for the sample servers on loopback addresses
# (scripts/demo-standin.table, port 18461 as app/demo.h says); it stops with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvinta orvinta_standin_client orvinta_standin_iiko
# The stand-in lives a day at most, even if this script is killed without its trap.
./build/tools/standin_iiko/orvinta_standin_iiko --table scripts/demo-standin.table \
    --port 18461 --lifetime 86400 >/dev/null &
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
status=0
./build/app/orvinta "$@" || status=$?
exit "$status"
