#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: core, settings,
# platform (Linux, the real keyring, and the Windows API under Wine) and the GUI.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci -j2 "$@"
