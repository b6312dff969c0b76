#!/usr/bin/env bash
# Builds the program, starts it on a fresh demo sandbox under a virtual X server and
# saves a picture of its main window as docs/screenshot.png (or the path given).
# With --settings, it presses "Настройки" first and saves the settings dialog over the
# main window as docs/settings.png (or the path given).
# The user's own demo sandbox, settings and keyring are not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
what=main
if [ "${1:-}" = "--settings" ]; then
    what=settings
    shift
fi
default_out=docs/screenshot.png
[ "$what" = settings ] && default_out=docs/settings.png
out=${1:-$default_out}
build=${ORVINTA_BUILD_DIR:-build}
bash scripts/deps.sh
if [ ! -f "$build/build.ninja" ]; then
    cmake --preset dev >/dev/null
fi
cmake --build "$build" --target orvinta orvinta_standin_client

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$(dirname "$out")" "$sandbox/home"
mkdir -m 700 "$sandbox/run"
abs_out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")

# Without a window manager the window opens at the top-left corner; a screen of the
# window's size (900 x 650) makes the picture the window and nothing else.
env -u APPDATA -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" XDG_RUNTIME_DIR="$sandbox/run" \
    QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 900x650x24" bash -c '
        "$1" >/dev/null 2>&1 & pid=$!
        shot="$3/shot.png"
        for _ in $(seq 60); do
            sleep 0.5
            import -window root "$shot"
            # Drawn once the screen is no longer black.
            if [ "$(convert "$shot" -format "%[fx:mean>0.5]" info:)" = 1 ]; then
                sleep 1
                if [ "$4" = settings ]; then
                    # The "Настройки" button, at the top right of the window.
                    xdotool mousemove 835 35 click 1 mousemove 0 0
                    sleep 1.5
                fi
                import -window root "$2"
                kill "$pid"
                exit 0
            fi
        done
        kill "$pid"
        echo "the window did not appear" >&2
        exit 1
    ' _ "$PWD/$build/app/orvinta" "$abs_out" "$sandbox" "$what"
echo "Saved $out"
