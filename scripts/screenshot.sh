#!/usr/bin/env bash
# Builds the program, starts it on a fresh demo sandbox under a virtual X server and
# saves a picture of its main window as docs/screenshot.png (or the path given).
# Nothing of the user's own demo sandbox or settings is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
build=${ORVINTA_BUILD_DIR:-build}
bash scripts/deps.sh
if [ ! -f "$build/build.ninja" ]; then
    cmake --preset dev >/dev/null
fi
cmake --build "$build" --target orvinta orvinta_standin_client

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$(dirname "$out")"
abs_out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

# A screen exactly the window's size, so the picture is the window and nothing else.
env -u APPDATA -u WAYLAND_DISPLAY HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" \
    XDG_RUNTIME_DIR="$sandbox/run" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 900x650x24" bash -c '
        mkdir -p -m 700 "$XDG_RUNTIME_DIR"
        "$1" & pid=$!
        for _ in $(seq 50); do
            sleep 0.2
            if import -window Orvinta null: 2>/dev/null; then
                break
            fi
        done
        sleep 1
        import -window Orvinta "$2"
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    ' _ "$PWD/$build/main/orvinta" "$abs_out"
echo "Saved $out"
