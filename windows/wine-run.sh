#!/bin/sh
# Runs one Windows test program under Wine in the tests' private prefix.
#   wine-run.sh <program.exe> [args...]
set -eu
. "$(dirname "$0")/wine-env.sh"
exec "$ORVINTA_WINE" "$@" </dev/null
