#!/bin/sh
# Runs one command inside a private D-Bus session with a throwaway, unlocked
# gnome-keyring, so credential-store tests never see (or change) a user's own keyring.
#
#   keyring-session.sh [--no-keyring] <command> [args...]
#
# Every run gets a fresh temporary HOME, XDG_* folders and XDG_RUNTIME_DIR, and its
# own bus, which starts no service by D-Bus activation: what answers on the bus is
# exactly what this script starts. --no-keyring starts no keyring at all (tests of an
# unreachable store). There is no DISPLAY, so nothing can wait on a password prompt.
set -eu

start_keyring=1
if [ "${1:-}" = "--no-keyring" ]; then
    start_keyring=0
    shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--no-keyring] command [args...]" >&2; exit 2; }

base=$(mktemp -d "${TMPDIR:-/tmp}/orvinta-keyring.XXXXXX")
cleanup() { rm -rf "$base"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$base/home" "$base/data" "$base/config" "$base/cache" "$base/run"
chmod 700 "$base/run"

# A session bus like the standard one, minus the service folders: no D-Bus activation,
# so a second keyring without a login collection can never be started behind our back.
cat >"$base/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$base/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$base/home" XDG_DATA_HOME="$base/data" XDG_CONFIG_HOME="$base/config" \
    XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/run" ORVINTA_KEYRING_START="$start_keyring"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# Inside the session: start the keyring in the foreground of a background job (so its
# pid is known and it is ended with the session), wait until it owns the Secret
# Service name, run the command, end the keyring.
dbus-run-session --config-file="$base/bus.conf" -- sh -c '
    keyring_pid=
    if [ "$ORVINTA_KEYRING_START" = 1 ]; then
        # The unlock password must not be empty, or no login keyring is created.
        printf %s throwaway-keyring-password |
            gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
        keyring_pid=$!
        tries=0
        until dbus-send --session --print-reply --dest=org.freedesktop.DBus \
                /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
                string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
            tries=$((tries + 1))
            if [ $tries -gt 200 ] || ! kill -0 $keyring_pid 2>/dev/null; then
                echo "keyring-session: gnome-keyring-daemon did not start" >&2
                exit 3
            fi
            sleep 0.05
        done
    fi
    unset ORVINTA_KEYRING_START
    status=0
    "$@" || status=$?
    if [ -n "$keyring_pid" ]; then
        kill $keyring_pid 2>/dev/null || true
        wait $keyring_pid 2>/dev/null || true
    fi
    exit $status
' keyring-session "$@"
