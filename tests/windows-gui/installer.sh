#!/usr/bin/env bash
# Smoke test of the release files under Wine, as a user would meet them: the zip holds
# the program and its three texts; the installer, run silently for the current user in a
# fresh prefix, puts orvinta.exe in place with a Start menu shortcut and an entry in
# "Apps and features"; the installed orvinta.exe opens its window; the silent uninstall
# named by that entry removes the program, the shortcut and the entry, and leaves the
# user's settings in %APPDATA%\orvinta alone.
#
#   installer.sh <setup.exe> <zip> <work folder>
set -euo pipefail
setup=$1 zip_file=$2 work=$3
version=$(basename "$zip_file" | sed -n 's/^orvinta-\(.*\)-win64\.zip$/\1/p')
[ -n "$version" ] || { echo "FAIL: $zip_file is not named orvinta-<version>-win64.zip"; exit 1; }

echo "== the zip"
listed=$(zip -sf "$zip_file" | sed -n 's/^  //p' | grep -v '/$' | sort)
expected=$(printf "orvinta-$version/%s\n" orvinta.exe LICENSE.txt THIRD-PARTY-NOTICES.txt \
           README.txt | sort)
if [ "$listed" != "$expected" ]; then
    echo "FAIL: the zip holds"; echo "$listed"; echo "instead of"; echo "$expected"; exit 1
fi
echo "$listed"

source "$(dirname "$0")/session.sh" "$work"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvinta'
# A value of the uninstall entry, or nothing when the entry or the value is missing.
entry_value() {
    wine reg query "$uninstall_key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

link_command_key='HKCU\Software\Classes\orvinta\shell\open\command'
# The command orvinta: links start, or nothing when no handler is registered.
link_command() {
    wine reg query "$link_command_key" /ve </dev/null 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *([^)]*) *REG_SZ *//p'
}

step "the user's settings from before"
mkdir -p "$appdata/orvinta"
printf '{\n  "login": "manager"\n}\n' > "$appdata/orvinta/settings.json"
cp "$appdata/orvinta/settings.json" "$work/settings.before"

step "silent install for the current user"
status=0
timeout 120 wine "$setup" /S /CurrentUser </dev/null >"$work/install.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the installer ended with exit code $status"
location_win=$(entry_value InstallLocation)
[ -n "$location_win" ] || fail "no uninstall entry $uninstall_key"
location=$(winepath -u "$location_win" 2>/dev/null)
echo "installed in $location_win"
case "$location_win" in
    *"Program Files"*) fail "a per-user install went to $location_win" ;;
esac
for file in orvinta.exe LICENSE.txt THIRD-PARTY-NOTICES.txt README.txt uninstall.exe; do
    [ -f "$location/$file" ] || fail "$file is not installed"
done
[ "$(entry_value DisplayVersion)" = "$version" ] || fail "the entry's version is not $version"
quiet=$(entry_value QuietUninstallString)
[ -n "$quiet" ] || fail "the entry has no QuietUninstallString"
start_menu="$appdata/Microsoft/Windows/Start Menu/Programs"
[ -f "$start_menu/Orvinta.lnk" ] || fail "no Start menu shortcut in $start_menu"

expected_command="\"$location_win\\orvinta.exe\" \"%1\""
[ "$(link_command)" = "$expected_command" ] \
    || fail "orvinta: links start '$(link_command)', not '$expected_command'"
wine reg query 'HKCU\Software\Classes\orvinta' /v 'URL Protocol' </dev/null >/dev/null 2>&1 \
    || fail "the orvinta: key has no \"URL Protocol\" value"

step "the installed orvinta.exe opens its window"
wine "$location/orvinta.exe" </dev/null >"$work/orvinta.out" 2>&1 &
program_pid=$!
disown "$program_pid"  # ended by force below: its exit code says nothing
timeout 60 xdotool search --sync --onlyvisible --name '^Orvinta$' >/dev/null \
    || fail "no window titled Orvinta within 60 s (log: $work/orvinta.out)"
# Drawn once the screen shows more than a few colors.
wait_drawn "$work/installed.png" \
    || fail "the installed program's window stays nearly blank ($colors colors)"
# Forced: without a client profile in this prefix a message box may hold the window.
wine taskkill /F /IM orvinta.exe </dev/null >/dev/null 2>&1 || true
timeout 30 tail --pid="$program_pid" -f /dev/null || fail "orvinta.exe did not end within 30 s"
program_pid=""

step "silent uninstall: $quiet"
# The uninstaller copies itself to a temporary folder and runs from there, so the call
# returns at once: the prefix's processes are waited for.
uninstaller=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")
[ -n "$uninstaller" ] || fail "the QuietUninstallString does not start with a quoted program"
read -r -a switches <<<"${quiet#\"$uninstaller\"}"
status=0
wine "$uninstaller" "${switches[@]}" </dev/null >"$work/uninstall.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the uninstaller ended with exit code $status"
for _ in $(seq 300); do
    [ ! -e "$location" ] && [ -z "$(entry_value DisplayName)" ] && break
    sleep 0.1
done
[ ! -e "$location" ] || fail "the program's folder is still there: $(ls "$location")"
[ -z "$(entry_value DisplayName)" ] || fail "the uninstall entry is still there"
[ ! -e "$start_menu/Orvinta.lnk" ] || fail "the Start menu shortcut is still there"
[ -z "$(link_command)" ] || fail "orvinta: links still start '$(link_command)'"
cmp -s "$appdata/orvinta/settings.json" "$work/settings.before" \
    || fail "%APPDATA%\\orvinta\\settings.json did not survive the uninstall"
echo "PASS"
