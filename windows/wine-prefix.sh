#!/bin/sh
# Fixture of the Windows tests.
#   wine-prefix.sh start  creates the prefix on first use (about 700 MB, kept between
#                         runs), then keeps one wineserver running for the whole test
#                         run, so that each test starts in a fraction of a second
#   wine-prefix.sh stop   ends that wineserver and every Wine process of the prefix
set -eu
. "$(dirname "$0")/wine-env.sh"

case "${1:-}" in
start)
    # Serialise with any other run on the same build folder.
    exec 9>"$ORVINTA_WINE_DIR/.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/.orvinta-ready" ]; then
        echo "creating the Wine prefix $WINEPREFIX (first run only)"
        rm -rf "$WINEPREFIX"
        "$ORVINTA_WINEBOOT" -i </dev/null >/dev/null 2>&1
        # No X server: the null graphics driver, so nothing waits for a display.
        "$ORVINTA_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
            </dev/null >/dev/null 2>&1
        "$ORVINTA_WINESERVER" -k >/dev/null 2>&1 || true
        "$ORVINTA_WINESERVER" -w >/dev/null 2>&1 || true
        touch "$WINEPREFIX/.orvinta-ready"
    fi
    # Output to /dev/null: a server or a background process holding our output pipe
    # would keep CTest waiting after the tests have ended.
    "$ORVINTA_WINESERVER" -p </dev/null >/dev/null 2>&1 || true  # may run already
    "$ORVINTA_WINE" cmd /c exit </dev/null >/dev/null 2>&1
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
stop)
    "$ORVINTA_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    "$ORVINTA_WINESERVER" -w </dev/null >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
