#!/usr/bin/env bash
# Builds the program, starts it on a fresh demo sandbox under a virtual X server and
# saves a picture of its main window as docs/screenshot.png (or the path given).
# The stand-in iiko server answers the demo's loopback servers meanwhile; they are found
# by the search and checked (F5) first, so the version column shows their versions and
# marks.
# With --settings, it presses "Настройки" first and saves the settings dialog over the
# main window as docs/settings.png (or the path given); with --menu, it opens the menu
# of the first row with a right click and saves docs/row-menu.png (or the path given);
# with --team, it searches for nothing and opens the menu of the first row, a server of
# the demo's team list too, and saves docs/team-list.png (or the path given).
# The user's own demo sandbox, settings and keyring are not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
what=main
case "${1:-}" in
    --settings) what=settings; shift ;;
    --menu) what=menu; shift ;;
    --team) what=team; shift ;;
esac
default_out=docs/screenshot.png
[ "$what" = settings ] && default_out=docs/settings.png
[ "$what" = menu ] && default_out=docs/row-menu.png
[ "$what" = team ] && default_out=docs/team-list.png
out=${1:-$default_out}
build=${ORVINTA_BUILD_DIR:-build}
bash scripts/deps.sh
if [ ! -f "$build/build.ninja" ]; then
    cmake --preset dev >/dev/null
fi
cmake --build "$build" --target orvinta orvinta_standin_client orvinta_standin_iiko

sandbox=$(mktemp -d)
"$build/tools/standin_iiko/orvinta_standin_iiko" --table scripts/demo-standin.table \
    --port 18461 --lifetime 120 >/dev/null &
standin=$!
trap 'kill "$standin" 2>/dev/null || true; rm -rf "$sandbox"' EXIT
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
                # The demo'"'"'s loopback servers found and checked (F5): the stand-in
                # answers two at once, with their versions and marks; the third never
                # does, and is marked once the 5 s limit of its request has passed.
                if [ "$4" = team ]; then
                    # The team'"'"'s list is read after the first paint; the first row is
                    # in both lists, the last two the team'"'"'s alone.
                    sleep 1.5
                    xdotool mousemove 150 337 click 1 click 3
                    sleep 1.5
                    import -window root "$2"
                    kill "$pid"
                    exit 0
                fi
                xdotool mousemove 450 216 click 1 type "127.0.0"
                xdotool key F5 mousemove 0 0
                sleep 6.5
                if [ "$4" = menu ]; then
                    # The first row, under the headings.
                    xdotool mousemove 150 337 click 1 click 3
                    sleep 1.5
                fi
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
