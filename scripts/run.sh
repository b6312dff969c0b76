#!/usr/bin/env bash
# Builds the program and starts it. Without APPDATA set (any Linux machine), it runs
# on a sandbox folder seeded with sample servers and the stand-in client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvinta orvinta_standin_client
exec ./build/app/orvinta "$@"
