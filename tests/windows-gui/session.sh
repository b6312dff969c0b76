# Sourced by the smoke tests of the Windows program: a throwaway Wine prefix with its
# own HOME in <work>, an Xvfb display, and a cleanup on exit that ends the program
# started (its pid in program_pid), Wine and the display.
#
#   source session.sh <work folder>
#
# Leaves appdata (the prefix's %APPDATA% as a Linux path), step(), fail() and wait_drawn().
session_work=$1
for tool in wine wineboot wineserver winepath Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh)"; exit 1; }
done

rm -rf "$session_work"
mkdir -p "$session_work/home" "$session_work/runtime"
export WINEPREFIX=$session_work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=$session_work/home XDG_RUNTIME_DIR=$session_work/runtime
chmod 700 "$XDG_RUNTIME_DIR"

step() { echo "== $*"; }
# Screenshots the display into $1 until it shows more than a few colors (a window drawn),
# for at most 30 s; false when it never does. Leaves the count in $colors.
wait_drawn() {
    colors=0
    for _ in $(seq 60); do
        sleep 0.5
        import -window root "$1"
        colors=$(convert "$1" -format %k info:)
        [ "$colors" -gt 64 ] && return 0
    done
    return 1
}
fail() { echo "FAIL: $*"; exit 1; }

xvfb_pid="" program_pid=""
session_cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap session_cleanup EXIT

step "display"
exec 5> "$session_work/display"
Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$session_work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$session_work/display")"

step "Wine prefix"
wineboot -i </dev/null >/dev/null 2>&1
appdata_win=$(wine cmd /c echo %APPDATA% </dev/null 2>/dev/null | tr -d '\r')
appdata=$(winepath -u "$appdata_win" 2>/dev/null)
[ -d "$appdata" ] || fail "no APPDATA folder in the prefix ($appdata_win)"
