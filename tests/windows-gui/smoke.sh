#!/usr/bin/env bash
# Smoke test of orvinta.exe under Wine, as a user would meet it: a fresh Wine prefix
# whose APPDATA holds a Default profile of three servers and settings whose client is
# the stand-in BackOffice.exe; an Xvfb display; real key presses through xdotool.
#
#   smoke.sh <orvinta.exe> <stand-in client .exe> <cred_read.exe> <work folder> [screenshot]
#
# Checks: the window opens with its title and draws the list (a screenshot, kept as
# <work>/window.png and copied to [screenshot] when given); the password typed with
# spaces, quotes and backslashes reaches the client intact beside /AdditionalTmpFolder=;
# the Default profile gets the login and the domain profile is written; with saving
# switched on, the password is in Wine's Credential Manager; a second start hands over to
# the running window and ends with exit code 0, one window titled Orvinta remaining;
# "Поверх всех окон" switched on through the settings dialog (which gives the window a
# new native window) and a third start still hands over; `orvinta.exe --register-links`
# makes it the handler of orvinta: links, and `wine start orvinta://server/...` hands the
# link to the running window, which selects the server (Enter then signs in to it); a
# desktop shortcut made from the row menu (a right click) exists in the desktop folder and,
# started, signs in to its server; a close request ends the program with exit code 0.
set -euo pipefail
exe=$1 client=$2 cred_read=$3 work=$4 keep_shot=${5:-}
source "$(dirname "$0")/session.sh" "$work"

step "seed: Default profile, settings, the client"
rms=$appdata/iiko/RMS
mkdir -p "$rms/Default/config" "$appdata/orvinta" "$WINEPREFIX/drive_c/iiko"
cp "$client" "$WINEPREFIX/drive_c/iiko/BackOffice.exe"
{
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<config xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    while IFS='|' read -r name addr; do
        printf '  <ServersList>\n    <ServerName>%s</ServerName>\n    <Edition>default</Edition>\n' "$name"
        printf '    <Protocol>https</Protocol>\n    <ServerAddr>%s</ServerAddr>\n' "$addr"
        printf '    <ServerSubUrl>/resto</ServerSubUrl>\n    <Port>443</Port>\n    <IsPresent>true</IsPresent>\n  </ServersList>\n'
    done <<'SERVERS'
Кафе «Ромашка»|romashka.iiko.it
Бар «Центральный»|central-bar.iiko.it
Пекарня «Колос»|kolos.iiko.it
SERVERS
    echo '  <Login>someone</Login>'
    echo '</config>'
} > "$rms/Default/config/backclient.config.xml"
# The servers are made up: with check_servers off the program asks none of them.
cat > "$appdata/orvinta/settings.json" <<'JSON'
{
  "iiko_exe": "C:\\iiko\\BackOffice.exe",
  "login_mode": "unified",
  "login": "manager",
  "save_password": false,
  "topmost": false,
  "close_after_launch": false,
  "close_existing_clients": false,
  "check_servers": false,
  "server_colors": {},
  "server_logins": {}
}
JSON

args_file=$work/args.txt
export ORVINTA_STANDIN_ARGS_FILE
ORVINTA_STANDIN_ARGS_FILE=$(winepath -w "$args_file" 2>/dev/null)

# The command orvinta: links start, or nothing when no handler is registered.
link_command() {
    wine reg query 'HKCU\Software\Classes\orvinta\shell\open\command' /ve </dev/null 2>/dev/null |
        tr -d '\r' | sed -n 's/^ *([^)]*) *REG_SZ *//p'
}

step "orvinta.exe --register-links"
# Started without a console, it says what it did in a box titled Orvinta: answered here.
wine "$exe" --register-links </dev/null >"$work/register.out" 2>&1 &
register_pid=$!
for _ in $(seq 300); do
    kill -0 "$register_pid" 2>/dev/null || break
    if box=$(xdotool search --onlyvisible --name '^Orvinta$' 2>/dev/null | head -n1) &&
        [ -n "$box" ]; then
        sleep 0.5
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        xdotool key Return 2>/dev/null || true
        sleep 0.5
    fi
    sleep 0.1
done
status=0
wait "$register_pid" || status=$?
[ "$status" -eq 0 ] || fail "--register-links ended with exit code $status (log: $work/register.out)"
exe_win=$(winepath -w "$exe" 2>/dev/null)
[ "$(link_command)" = "\"$exe_win\" \"%1\"" ] \
    || fail "orvinta: links start '$(link_command)', not orvinta.exe"
echo "orvinta: links start $(link_command)"
# Windows merges the user's HKCU\Software\Classes into HKEY_CLASSES_ROOT, where the shell
# looks for a link's handler; Wine 8 does not, so the test copies the key there.
wine reg copy 'HKCU\Software\Classes\orvinta' 'HKLM\Software\Classes\orvinta' /s /f \
    </dev/null >/dev/null 2>&1 || fail "the handler could not be copied to HKLM"

step "start orvinta.exe"
wine "$exe" </dev/null >"$work/orvinta.out" 2>&1 &
program_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Orvinta$' | head -n1) \
    || fail "no window titled Orvinta within 60 s"
# Drawn once the screen shows more than a few colors: the window with its list.
wait_drawn "$work/window.png" || fail "the screenshot is nearly blank ($colors colors)"
sleep 1  # the event loop settles; keys typed now reach the focused field
import -window root "$work/window.png"
[ -n "$keep_shot" ] && cp "$work/window.png" "$keep_shot"
echo "window $window, screenshot with $colors colors"

# The window opens with the focus in the password field: the shared login is set,
# saving is off and no password is there yet.
password='pa ss "q" \dir\ end\'
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5
step "type the password, switch saving on, find a server, Enter"
xdotool type --delay 40 "$password"
xdotool key --delay 80 Tab space ctrl+f
xdotool type --delay 40 "kolos"
xdotool key --delay 150 Down Return

for _ in $(seq 300); do [ -s "$args_file" ] && break; sleep 0.1; done
[ -s "$args_file" ] || fail "the client was not started within 30 s (log: $work/orvinta.out)"
tr -d '\r' < "$args_file" > "$work/args.unix"
echo "the client received:"; sed 's/^\/password=.*/\/password=***/' "$work/args.unix"
grep -qxF '/AdditionalTmpFolder=kolos' "$work/args.unix" || fail "no /AdditionalTmpFolder=kolos"
grep -qxF "/password=$password" "$work/args.unix" || fail "the password did not arrive intact"

step "profiles"
grep -q '<Login>manager</Login>' "$rms/Default/config/backclient.config.xml" \
    || fail "the Default profile has no <Login>manager</Login>"
domain_profile=$rms/kolos/config/backclient.config.xml
[ -f "$domain_profile" ] || fail "no domain profile $domain_profile"
grep -q '<ServerAddr>kolos.iiko.it</ServerAddr>' "$domain_profile" \
    || fail "the domain profile does not name the server"

step "Credential Manager"
stored=$(wine "$cred_read" orvinta default </dev/null 2>/dev/null) || fail "no saved password"
[ "$stored" = "$password" ] || fail "the saved password differs"

step "a second start"
windows_named() { xdotool search --onlyvisible --name '^Orvinta$' 2>/dev/null | sort -u; }
# Starts orvinta.exe once more ($1 names the start in messages): it hands over to the
# running window and ends with exit code 0, one window titled Orvinta remaining (in
# $remaining) and the first program still running.
start_again() {
    local code=0
    timeout 30 wine "$exe" </dev/null >"$work/$1.out" 2>&1 || code=$?
    [ "$code" -eq 0 ] || fail "the $1 start ended with exit code $code (log: $work/$1.out)"
    sleep 1
    remaining=$(windows_named)
    [ "$(printf '%s\n' "$remaining" | grep -c .)" -eq 1 ] \
        || fail "not one window titled Orvinta after the $1 start: $(echo $remaining)"
    kill -0 "$program_pid" 2>/dev/null || fail "the first orvinta.exe ended on the $1 start"
}
start_again second
[ "$remaining" = "$window" ] || fail "the remaining window is another one ($remaining, not $window)"

# Qt's own texts are Russian in orvinta.exe too (the translation is compiled in): the
# delete question's buttons, read from what the box copies on Ctrl+C as a Windows box
# does; Enter answers its default, "Нет", and nothing is deleted. The box is kept as
# <work>/delete-question.png.
step "the delete question in Russian"
clip_read=$(dirname "$cred_read")/clip_read.exe
question='^Подтверждение удаления$'
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5
# The search still finds kolos: its row selected, then Tab past the color filter and
# the add and color buttons to "Удалить".
xdotool key --delay 150 ctrl+f Down Tab Tab Tab Tab space
box=$(timeout 20 xdotool search --sync --onlyvisible --name "$question" | head -n1) \
    || fail "no delete question within 20 s"
sleep 1
import -window root "$work/delete-question.png"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --delay 150 ctrl+c
wine "$clip_read" </dev/null 2>/dev/null | tr -d '\r' > "$work/delete-question.txt" \
    || fail "the box copied no text"
echo "the box copied:"; cat "$work/delete-question.txt"; echo
# The buttons' line: "&Да   &Нет" (the & marks Alt+Д and Alt+Н).
grep -qE '^&?Да +&?Нет *$' "$work/delete-question.txt" \
    || fail "the delete question's buttons are not \"Да\" and \"Нет\""
xdotool key Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$question" >/dev/null 2>&1 || break
    sleep 0.2
done
xdotool search --onlyvisible --name "$question" >/dev/null 2>&1 && fail "Enter left the question open"
grep -q '<ServerAddr>kolos.iiko.it</ServerAddr>' "$rms/Default/config/backclient.config.xml" \
    || fail "Enter on the delete question deleted the server"

step "always on top through the settings dialog, then a third start"
# "Настройки" sits at the header's right end; in the dialog the focus starts in the
# client's path, and goes on to "Обзор…", the clients by version and their buttons
# ("Добавить…", "Найти установленные"; the others are off without a row), the team's
# list and its "Обзор…", and the four check boxes, the last "Поверх всех окон" (11
# stops in all under Wine); going back from the path wraps to "Сохранить".
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $((WIDTH - 65)) 35 click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Настройки$' | head -n1) \
    || fail "the settings dialog did not open"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.5
forward=$(printf 'Tab %.0s' $(seq 11))
back=$(printf 'shift+Tab %.0s' $(seq 12))
# shellcheck disable=SC2086
xdotool key --delay 120 $forward space $back space
for _ in $(seq 100); do
    grep -q '"topmost": true' "$appdata/orvinta/settings.json" && break
    sleep 0.1
done
import -window root "$work/topmost.png"
grep -q '"topmost": true' "$appdata/orvinta/settings.json" \
    || fail "always on top was not saved (screenshot: $work/topmost.png)"
sleep 1
start_again third

# The client's arguments of the next login, once it has recorded them ($1 names it).
wait_login() {
    for _ in $(seq 300); do [ -s "$args_file" ] && break; sleep 0.1; done
    [ -s "$args_file" ] || fail "no login on $1 within 30 s (log: $work/orvinta.out)"
    tr -d '\r' < "$args_file" > "$work/args.unix"
}

step "a link, handed to the running window"
# The search still holds "kolos", which hides the linked server: the link clears it.
rm -f "$args_file"
timeout 30 wine start 'orvinta://server/romashka.iiko.it' </dev/null >"$work/link.out" 2>&1 \
    || fail "wine start of the link failed (log: $work/link.out)"
sleep 2
[ "$(windows_named)" = "$remaining" ] || fail "the link did not go to the running window"
xdotool windowfocus --sync "$remaining" 2>/dev/null || true
sleep 0.5
import -window root "$work/link.png"
[ -s "$args_file" ] && fail "the link signed in by itself"
xdotool key Return
wait_login "Enter after the link"
grep -qxF '/AdditionalTmpFolder=romashka' "$work/args.unix" \
    || fail "Enter after the link did not sign in to romashka (screenshot: $work/link.png)"

step "a desktop shortcut from the row menu"
desktop_win=$(wine cmd /c echo %USERPROFILE%\\Desktop </dev/null 2>/dev/null | tr -d '\r')
desktop=$(winepath -u "$desktop_win" 2>/dev/null)
# The menu on the selected row: "Войти", "Проверить" (off: skipped), "Скопировать адрес",
# "Скопировать ссылку", "Создать ярлык на рабочем столе".
xdotool windowfocus --sync "$remaining" 2>/dev/null || true
sleep 0.5
# A right click on the selected row, the first under the headings.
eval "$(xdotool getwindowgeometry --shell "$remaining")"
xdotool mousemove --window "$remaining" 150 337 click 3
sleep 1
import -window root "$work/row-menu.png"
xdotool key --delay 200 Down Down Down Down Return
shortcut=""
for _ in $(seq 100); do
    shortcut=$(find "$desktop/" -maxdepth 1 -name '*.lnk' 2>/dev/null | head -n1)
    [ -n "$shortcut" ] && break
    sleep 0.1
done
[ -n "$shortcut" ] || fail "no shortcut in $desktop (menu: $work/row-menu.png)"
echo "shortcut: $shortcut"
case "$(basename "$shortcut")" in
    "Кафе «Ромашка».lnk") ;;
    *) fail "the shortcut is named $(basename "$shortcut")" ;;
esac

step "the shortcut signs in"
# Another server selected first: the shortcut's --login selects its own.
xdotool key --delay 150 ctrl+f
xdotool type --delay 40 "kolos"
xdotool key --delay 150 Down
rm -f "$args_file"
timeout 30 wine start /unix "$shortcut" </dev/null >"$work/shortcut.out" 2>&1 \
    || fail "the shortcut could not be started (log: $work/shortcut.out)"
wait_login "the shortcut"
grep -qxF '/AdditionalTmpFolder=romashka' "$work/args.unix" \
    || fail "the shortcut did not sign in to romashka"
[ "$(windows_named)" = "$remaining" ] || fail "the shortcut opened another window"

step "close"
wine taskkill /IM orvinta.exe </dev/null >/dev/null 2>&1 || true
status=0
timeout 30 tail --pid="$program_pid" -f /dev/null || fail "orvinta.exe did not end within 30 s"
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "orvinta.exe ended with exit code $status"
grep -q '"save_password": true' "$appdata/orvinta/settings.json" \
    || fail "the settings do not keep saving switched on"
echo "PASS"
