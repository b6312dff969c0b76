#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: core, settings,
# platform (Linux, the real keyring, and the Windows API under Wine) and the GUI; then,
# when Qt for Windows is in its cache or can be unpacked from the ready archive beside
# the project (scripts/windows-qt.sh), the Windows program with its release files (the
# zip and the installer in dist/) and their smoke tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci -j2 "$@"

# The cache of Qt for Windows is unpacked from ../shared/windows-cache when it is missing
# there and the archive is of the script's recipe; built by hand otherwise.
if why=$(bash scripts/windows-qt.sh --check 2>&1 >/dev/null); then
    if [ -n "$why" ]; then echo "$why"; fi
    bash scripts/windows-build.sh
else
    echo "windows-gui tests skipped: no Qt for Windows in the cache" \
         "(${ORVINTA_WINDOWS_CACHE:-$HOME/.cache/orvinta}) and ${why:-no archive};" \
         "'bash scripts/windows-build.sh' builds it once, in about 45 minutes"
fi
