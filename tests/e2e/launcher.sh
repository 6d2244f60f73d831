#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Launched as a desktop does it: Gio.DesktopAppInfo on the built desktop entry (its Exec lines
# pointed at the case's program), with a launch context that sends the X11 startup
# notification "new:" message as GDK's does, and a listener on the root window for the
# "remove:" message that ends the launcher's busy cursor. The entry's actions run as command
# lines (an entry without DBusActivatable) and over the bus (the entry as built), with a copy
# running and with none; with none, a bus of the case's own starts the program from a service
# file in its service folder. Then org.freedesktop.Application through gdbus: every method,
# bad arguments, and an action that waits while a dialog is open.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init launcher "$@"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v gdbus dbus-daemon >/dev/null || zj_fail "gdbus or dbus-daemon is not installed"
/usr/bin/python3 -c 'import gi, Xlib; gi.require_version("Gio", "2.0")' 2>/dev/null ||
    zj_fail "python3-gi or python3-xlib is not installed"
entry_name=$ZJ_BUS_NAME.desktop

# A session bus of the case's own that can start the program: a service file for the name,
# Exec the case's program, in the bus's service folder (as share/dbus-1/services).
mkdir -p "$ZJ_TMP/services"
printf '[D-BUS Service]\nName=%s\nExec=%s\n' "$ZJ_BUS_NAME" "$ZJ_APPDIR/zoraki-j" \
    >"$ZJ_TMP/services/$ZJ_BUS_NAME.service"
cat >"$ZJ_TMP/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$ZJ_TMP/bus-socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$ZJ_TMP/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$ZJ_TMP/bus.conf" --nofork --print-address=3 \
    3>"$ZJ_TMP/bus-address" >"$ZJ_TMP/bus.log" 2>&1 &
bus_pid=$!
zj_at_exit 'kill "$bus_pid" 2>/dev/null; wait "$bus_pid" 2>/dev/null'
zj_wait_until "$ZJ_BOUND_S" test -s "$ZJ_TMP/bus-address" || zj_fail "the case's bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$ZJ_TMP/bus-address")
export DBUS_SESSION_BUS_ADDRESS

# The built entry, as installed but for the program's path; and the same without
# DBusActivatable, for launchers that run its Exec lines.
mkdir -p "$ZJ_TMP/dbus" "$ZJ_TMP/exec"
sed -E "s|^Exec=zoraki-j|Exec=$ZJ_APPDIR/zoraki-j|" "$here/../../resources/$entry_name" \
    >"$ZJ_TMP/dbus/$entry_name"
grep -qx 'DBusActivatable=true' "$ZJ_TMP/dbus/$entry_name" || zj_fail "the entry is not DBusActivatable"
grep -vx 'DBusActivatable=true' "$ZJ_TMP/dbus/$entry_name" >"$ZJ_TMP/exec/$entry_name"

/usr/bin/python3 "$here/launcher.py" listen "$ZJ_TMP/startup.log" 2>"$ZJ_TMP/listener.log" &
listener_pid=$!
zj_at_exit 'kill "$listener_pid" 2>/dev/null; wait "$listener_pid" 2>/dev/null'
zj_listening() { [[ -f "$ZJ_TMP/startup.log" ]] && grep -qx listening "$ZJ_TMP/startup.log"; }
zj_wait_until "$ZJ_BOUND_S" zj_listening ||
    zj_fail "the startup notification listener did not start: $(cat "$ZJ_TMP/listener.log")"

# zj_launcher <dbus|exec> <action or -> <startup id>: a launcher's launch of the entry.
zj_launcher() {
    ZJ_LAUNCH_MS=$(zj_now_ms)
    /usr/bin/python3 "$here/launcher.py" launch "$ZJ_TMP/$1/$entry_name" "$2" "$3" \
        >>"$ZJ_TMP/launched.log" 2>&1 || zj_fail "the launch of $1 $2 failed: $(tail -n 3 "$ZJ_TMP/launched.log")"
}
zj_removed() { grep -qxF "remove: ID=$1" "$ZJ_TMP/startup.log"; }
# zj_expect_removed <startup id> <what>: the launcher's sequence ends.
zj_expect_removed() {
    zj_wait_until "$ZJ_BOUND_S" zj_removed "$1" ||
        zj_fail "$2: the startup sequence $1 never ended:
$(cat "$ZJ_TMP/startup.log")"
    zj_log "$2: the startup sequence ended $(($(zj_now_ms) - ZJ_LAUNCH_MS)) ms after the launch (at most)"
}
zj_prop_is() { [[ "$(zj_prop "$1")" == "$2" ]]; }
# zj_expect_prop <property> <value> <what>
zj_expect_prop() {
    zj_wait_until "$ZJ_BOUND_S" zj_prop_is "$1" "$2" || zj_fail "$3: $1 reads $(zj_prop "$1"), not $2"
}
# The copy that answers on the bus, once it has a window: ZJ_PID and ZJ_WID.
zj_expect_copy() {
    zj_wait_until "$ZJ_BOUND_S" zj_owned || zj_fail "$1: no copy took $ZJ_BUS_NAME"
    ZJ_PID=$(zj_owner_pid)
    ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "$1: no window titled $ZJ_TITLE"
}
# Ended, also when nobody reaps it (a launcher's child outlives the launcher).
zj_pid_gone() { [[ ! -e /proc/$ZJ_PID ]] || grep -q '^State:[[:space:]]*Z' "/proc/$ZJ_PID/status"; }
zj_close_copy() {
    wmctrl -i -c "$ZJ_WID" || zj_fail "wmctrl could not close the window"
    zj_wait_until "$ZJ_BOUND_S" zj_pid_gone || zj_fail "the copy did not end when closed"
    zj_wait_until "$ZJ_BOUND_S" eval '! zj_owned' || zj_fail "the name is still owned after the close"
}

# Command lines, none running: ラップ opens the window only; スタート/ストップ starts the run.
zj_launcher exec lap zj-exec-lap-1_TIME0
zj_expect_copy "Exec, lap, none running"
zj_expect_removed zj-exec-lap-1_TIME0 "Exec, lap, none running"
zj_prop_is Running false && zj_prop_is LapCount 0 || zj_fail "the lap action with none running did more than open the window"
zj_shot 1-lap-opened
zj_close_copy
zj_launcher exec toggle zj-exec-toggle-1_TIME0
zj_expect_copy "Exec, toggle, none running"
zj_expect_removed zj-exec-toggle-1_TIME0 "Exec, toggle, none running"
zj_expect_prop Running true "the toggle action with none running"
zj_expect_counting "the toggle action with none running"

# Command lines, a copy running: the command reaches it and the sequence ends.
zj_launcher exec lap zj-exec-lap-2_TIME0
zj_expect_removed zj-exec-lap-2_TIME0 "Exec, lap, running copy"
zj_expect_prop LapCount 1 "the lap action with a copy running"
# A Wayland launcher's token goes on to the running copy in the call's platform data.
dbus-monitor --session "interface='org.freedesktop.Application'" >"$ZJ_TMP/monitor.log" 2>&1 &
monitor_pid=$!
zj_at_exit 'kill "$monitor_pid" 2>/dev/null; wait "$monitor_pid" 2>/dev/null'
zj_monitoring() { [[ -f "$ZJ_TMP/monitor.log" ]] && grep -q 'NameAcquired' "$ZJ_TMP/monitor.log"; }
zj_wait_until "$ZJ_BOUND_S" zj_monitoring || zj_fail "dbus-monitor did not start"
XDG_ACTIVATION_TOKEN=zj-token-1 timeout "$ZJ_BOUND_S" "$ZJ_APPDIR/zoraki-j" --lap \
    >>"$ZJ_TMP/launched.log" 2>&1 || zj_fail "--lap with a token failed: $(tail -n 2 "$ZJ_TMP/launched.log")"
zj_token_seen() { grep -A12 'member=ActivateAction' "$ZJ_TMP/monitor.log" | grep -q '"zj-token-1"'; }
zj_wait_until "$ZJ_BOUND_S" zj_token_seen || zj_fail "the token was not handed on:
$(cat "$ZJ_TMP/monitor.log")"
zj_expect_prop LapCount 2 "the lap with a token"
zj_launcher exec toggle zj-exec-toggle-2_TIME0
zj_expect_removed zj-exec-toggle-2_TIME0 "Exec, toggle, running copy"
zj_expect_prop Running false "the toggle action with a copy running"
grep -q 'は起動していません\|is not running' "$ZJ_TMP/launched.log" &&
    zj_fail "a launched command said the program was not running: $(cat "$ZJ_TMP/launched.log")"

# Over the bus, a copy running: the actions, then the entry itself on a minimized window.
zj_launcher dbus toggle zj-dbus-toggle-1_TIME0
zj_expect_removed zj-dbus-toggle-1_TIME0 "D-Bus, toggle, running copy"
zj_expect_prop Running true "the toggle action over the bus"
zj_launcher dbus lap zj-dbus-lap-1_TIME0
zj_expect_removed zj-dbus-lap-1_TIME0 "D-Bus, lap, running copy"
zj_expect_prop LapCount 3 "the lap action over the bus"
xdotool windowminimize --sync "$ZJ_WID" || zj_fail "cannot minimize the window"
zj_launcher dbus - zj-dbus-activate-1_TIME0
zj_expect_removed zj-dbus-activate-1_TIME0 "D-Bus, the entry, running copy"
zj_wait_until "$ZJ_BOUND_S" zj_window_mapped "$ZJ_WID" || zj_fail "the entry's launch left the window minimized"
zj_shot 2-activated

# gdbus against org.freedesktop.Application.
app=(gdbus call --session -d "$ZJ_BUS_NAME" -o "$ZJ_BUS_PATH")
gdbus introspect --session -d "$ZJ_BUS_NAME" -o "$ZJ_BUS_PATH" >"$ZJ_TMP/introspect" ||
    zj_fail "gdbus introspect failed"
for want in 'interface org.freedesktop.Application {' 'Activate(in  a{sv} platform_data);' \
    'Open(in  as uris,' 'ActivateAction(in  s action_name,' 'in  av parameter,' \
    'interface io.github.zoraki_j.ZorakiJ {'; do
    grep -qF -- "$want" "$ZJ_TMP/introspect" || zj_fail "the object lacks '$want':
$(cat "$ZJ_TMP/introspect")"
done
# Arguments that name no action of the program, or give one a parameter, are refused.
zj_refused() {
    if "${app[@]}" -m org.freedesktop.Application.ActivateAction "$1" "$2" '{}' \
        >"$ZJ_TMP/out" 2>"$ZJ_TMP/err"; then
        zj_fail "ActivateAction '$1' $2 was taken: $(cat "$ZJ_TMP/out")"
    fi
    grep -q 'org.freedesktop.DBus.Error.InvalidArgs' "$ZJ_TMP/err" ||
        zj_fail "ActivateAction '$1' $2: $(cat "$ZJ_TMP/err")"
}
zj_refused bogus '[]'
zj_refused '' '[]'
zj_refused Lap '[]'
zj_refused lap '[<1>]'
zj_prop_is LapCount 3 || zj_fail "a refused action recorded a lap"
"${app[@]}" -m org.freedesktop.Application.ActivateAction lap '[]' \
    "{'desktop-startup-id': <'zj-gdbus-lap_TIME0'>}" >/dev/null || zj_fail "ActivateAction lap failed"
zj_expect_removed zj-gdbus-lap_TIME0 "gdbus ActivateAction lap"
zj_expect_prop LapCount 4 "ActivateAction lap"
"${app[@]}" -m org.freedesktop.Application.Open "['file:///nowhere/laps.txt']" \
    "{'desktop-startup-id': <'zj-gdbus-open_TIME0'>}" >/dev/null || zj_fail "Open failed"
zj_expect_removed zj-gdbus-open_TIME0 "gdbus Open"
zj_prop_is LapCount 4 || zj_fail "Open changed the laps"
# An id with a space and a quote is quoted in the message as the protocol wants.
"${app[@]}" -m org.freedesktop.Application.Activate \
    "{'desktop-startup-id': <'zj gdbus \"activate\"'>, 'activation-token': <42>}" >/dev/null ||
    zj_fail "Activate failed"
zj_expect_removed '"zj gdbus \"activate\""' "gdbus Activate"

# An action waits while a dialog is open, then runs when it closes.
zj_activate "$ZJ_WID"
zj_key alt+y
zj_wait_until "$ZJ_BOUND_S" zj_prop_is CommandsWait true || zj_fail "the save dialog did not hold the commands"
"${app[@]}" -m org.freedesktop.Application.ActivateAction lap '[]' '{}' >/dev/null ||
    zj_fail "ActivateAction lap during the dialog failed"
sleep 0.3
zj_prop_is LapCount 4 || zj_fail "the lap ran while the dialog was open"
zj_shot 3-dialog
zj_key Escape
zj_expect_prop LapCount 5 "the lap that waited for the dialog"
for action in toggle reset; do
    "${app[@]}" -m org.freedesktop.Application.ActivateAction "$action" '[]' '{}' >/dev/null ||
        zj_fail "ActivateAction $action failed"
done
zj_expect_prop LapCount 0 "ActivateAction toggle and reset"
zj_prop_is Running false || zj_fail "ActivateAction toggle did not stop the run"
zj_close_copy
zj_log "org.freedesktop.Application: the three actions, Activate, Open, refused arguments, the dialog's wait"

# Over the bus, none running: the bus starts the program from the service file.
zj_launcher dbus toggle zj-dbus-toggle-2_TIME0
zj_expect_copy "D-Bus, toggle, none running"
grep -q "Successfully activated service '$ZJ_BUS_NAME'" "$ZJ_TMP/bus.log" ||
    zj_fail "the copy was not started by the bus: $(cat "$ZJ_TMP/bus.log")"
zj_expect_removed zj-dbus-toggle-2_TIME0 "D-Bus, toggle, none running"
zj_expect_prop Running true "the toggle action that started the program over the bus"
zj_shot 4-bus-started
zj_close_copy
zj_log "passed"
