#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: core, settings,
# platform (Linux, the real keyring, and the Windows API under Wine) and the GUI; then
# the smoke tests of the Windows program under Wine when Qt for Windows is in its cache
# (scripts/windows-build.sh builds it once).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci -j2 "$@"

if bash scripts/windows-qt.sh --check >/dev/null; then
    bash scripts/windows-build.sh --tests-only
else
    echo "windows-gui tests skipped: no Qt for Windows in the cache" \
         "(${ORVINTA_WINDOWS_CACHE:-$HOME/.cache/orvinta}); 'bash scripts/windows-build.sh'" \
         "builds it once, in about 45 minutes"
fi
