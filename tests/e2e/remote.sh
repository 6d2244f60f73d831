#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The command line and the session-bus interface, in the case's own bus: help and version
# without a display, the commands with no copy running, then a running copy driven by
# "zoraki-j --toggle" and "--lap" while gdbus watches its signals and reads its properties;
# a second copy waits for the name and gets it when the first closes; a copy asking the restore
# question owns the name, and a command sent meanwhile waits for the answer.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init remote "$@"
command -v gdbus >/dev/null || zj_fail "gdbus is not installed"

program=$ZJ_APPDIR/zoraki-j
name=io.github.zoraki_j.ZorakiJ
path=/io/github/zoraki_j/ZorakiJ

# zj_run <expected status> <out file> <err file> <arguments...>: the program as a command.
zj_run() {
    local want=$1 out=$2 err=$3 rc
    shift 3
    timeout "$ZJ_BOUND_S" "$program" "$@" >"$out" 2>"$err"
    rc=$?
    ((rc == want)) || zj_fail "zoraki-j $* exited with $rc, not $want (stderr: $(head -c 400 "$err"))"
}

# Without a display: the version, the help in both languages, an unknown option.
(
    unset DISPLAY WAYLAND_DISPLAY
    zj_run 0 "$ZJ_TMP/version" "$ZJ_TMP/err" --version
    [[ "$(cat "$ZJ_TMP/version")" == "ZORAKI-J $ZJ_VERSION" ]] ||
        zj_fail "--version printed '$(cat "$ZJ_TMP/version")'"
    [[ ! -s "$ZJ_TMP/err" ]] || zj_fail "--version wrote to stderr: $(head -c 200 "$ZJ_TMP/err")"
    zj_run 0 "$ZJ_TMP/help" "$ZJ_TMP/err" --help
    grep -q '^Usage: zoraki-j' "$ZJ_TMP/help" || zj_fail "--help: $(head -c 300 "$ZJ_TMP/help")"
    for option in --start --stop --toggle --lap --reset; do
        grep -q -- "^  $option " "$ZJ_TMP/help" || zj_fail "--help does not name $option"
    done
    LANG=ja_JP.UTF-8 zj_run 0 "$ZJ_TMP/help-ja" "$ZJ_TMP/err" -h
    grep -q '^使い方: zoraki-j' "$ZJ_TMP/help-ja" || zj_fail "-h in Japanese: $(head -c 300 "$ZJ_TMP/help-ja")"
    zj_run 2 "$ZJ_TMP/out" "$ZJ_TMP/err" --bogus
    [[ "$(head -n 1 "$ZJ_TMP/err")" == "Unknown option: --bogus" ]] ||
        zj_fail "an unknown option printed '$(head -n 1 "$ZJ_TMP/err")'"
    # One line and where the usage is, not the whole help.
    [[ "$(cat "$ZJ_TMP/err")" == $'Unknown option: --bogus\n--help shows the usage' ]] ||
        zj_fail "an unknown option printed '$(cat "$ZJ_TMP/err")'"
    # Qt's parser's own errors, in the session's language too.
    LANG=ja_JP.UTF-8 zj_run 2 "$ZJ_TMP/out" "$ZJ_TMP/err" --lap=3
    [[ "$(cat "$ZJ_TMP/err")" == $'--lap には値を付けられません\n--help で使い方を表示します' ]] ||
        zj_fail "--lap=3 in Japanese printed '$(cat "$ZJ_TMP/err")'"
    zj_run 2 "$ZJ_TMP/out" "$ZJ_TMP/err" --lap=3
    [[ "$(head -n 1 "$ZJ_TMP/err")" == "--lap takes no value" ]] ||
        zj_fail "--lap=3 printed '$(cat "$ZJ_TMP/err")'"
) || exit 1
zj_log "--version, --help and an unknown option work without a display"

# Without a session bus a command says so, with a status of its own.
DBUS_SESSION_BUS_ADDRESS=unix:path=$ZJ_TMP/no-bus zj_run 4 "$ZJ_TMP/out" "$ZJ_TMP/err" --lap
[[ "$(cat "$ZJ_TMP/err")" == "Cannot connect to the session bus (DBUS_SESSION_BUS_ADDRESS)" ]] ||
    zj_fail "--lap without a bus printed '$(cat "$ZJ_TMP/err")'"
zj_log "without a session bus: status 4 and its message"

# With none running, every command fails at once with the message.
zj_expect_not_running() {
    local option t0 ms lang=$1 message=$2
    for option in --start --stop --toggle --lap --reset; do
        t0=$(zj_now_ms)
        LANG=$lang zj_run 1 "$ZJ_TMP/out" "$ZJ_TMP/err" "$option"
        ms=$(($(zj_now_ms) - t0))
        [[ "$(cat "$ZJ_TMP/err")" == "$message" ]] ||
            zj_fail "$option with none running printed '$(cat "$ZJ_TMP/err")'"
        ((ms <= 1000)) || zj_fail "$option with none running took $ms ms"
    done
}
zj_expect_not_running C.UTF-8 'ZORAKI-J is not running'
zj_expect_not_running ja_JP.UTF-8 'ZORAKI-J は起動していません'
zj_log "the commands with none running exit 1 with the message"

zj_start
zj_shot 1-start
# The window is up before the name is taken: wait for the name.
zj_wait_until "$ZJ_BOUND_S" zj_owned || zj_fail "the program did not take $name"
owner=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner "$name") || zj_fail "no owner of $name"

gdbus introspect --session -d "$name" -o "$path" >"$ZJ_TMP/introspect" ||
    zj_fail "gdbus introspect failed"
for want in 'interface io.github.zoraki_j.ZorakiJ {' 'Start();' 'Stop();' 'Toggle();' 'Lap();' \
    'Reset();' 'Started();' 'Stopped();' 'LapRecorded(i number,' 's entry);' 'ResetDone();' \
    'readonly b Running' 'readonly x SplitMs' 'readonly x LapMs' 'readonly i LapCount' 'readonly b CommandsWait'; do
    grep -qF -- "$want" "$ZJ_TMP/introspect" || zj_fail "the interface lacks '$want':
$(cat "$ZJ_TMP/introspect")"
done
# The times that change all the time say they send no change signal; the laps can be read.
grep -A2 -E 'readonly x (SplitMs|LapMs)' "$ZJ_TMP/introspect" >"$ZJ_TMP/annotated"
(($(grep -c 'org.freedesktop.DBus.Property.EmitsChangedSignal("false")' "$ZJ_TMP/introspect") == 3)) ||
    zj_fail "SplitMs, LapMs and CommandsWait are not annotated:
$(cat "$ZJ_TMP/introspect")"
grep -qF 'GetLaps(out a(ixxs) laps);' "$ZJ_TMP/introspect" || zj_fail "no GetLaps(out a(ixxs))"
# The installed interface file is the one the object introspects as.
xml=$(dirname "${BASH_SOURCE[0]}")/../../src/remote/io.github.zoraki_j.ZorakiJ.xml
grep -q 'name="GetLaps"' "$xml" || zj_fail "the interface file $xml lacks GetLaps"
# The interface's methods are the five commands and nothing else.
methods=$(sed -n '/interface io.github.zoraki_j.ZorakiJ {/,/signals:/p' "$ZJ_TMP/introspect" |
    grep -c '();')
((methods == 5)) || zj_fail "the interface has $methods methods, not 5"

# Commands that change nothing exit 3 and say why.
zj_run 3 "$ZJ_TMP/out" "$ZJ_TMP/err" --stop
[[ "$(cat "$ZJ_TMP/err")" == "Nothing changed: stopped" ]] || zj_fail "--stop stopped printed '$(cat "$ZJ_TMP/err")'"
LANG=ja_JP.UTF-8 zj_run 3 "$ZJ_TMP/out" "$ZJ_TMP/err" --lap
[[ "$(cat "$ZJ_TMP/err")" == "変化なし: 止まっています" ]] || zj_fail "--lap stopped printed '$(cat "$ZJ_TMP/err")'"
zj_run 3 "$ZJ_TMP/out" "$ZJ_TMP/err" --reset
[[ "$(cat "$ZJ_TMP/err")" == "Nothing changed: already reset" ]] || zj_fail "--reset at zero printed '$(cat "$ZJ_TMP/err")'"
[[ "$(zj_prop LapCount)" == 0 ]] || zj_fail "--lap while stopped recorded a lap"
zj_log "--stop, --lap and --reset that change nothing exit 3 with the reason"

gdbus monitor --session -d "$name" >"$ZJ_TMP/monitor" 2>&1 &
monitor_pid=$!
zj_at_exit 'kill "$monitor_pid" 2>/dev/null; wait "$monitor_pid" 2>/dev/null'
zj_wait_until "$ZJ_BOUND_S" grep -q "is owned by" "$ZJ_TMP/monitor" || zj_fail "gdbus monitor did not start"

[[ "$(zj_prop Running)" == false && "$(zj_prop LapCount)" == 0 && "$(zj_prop SplitMs)" == 0 ]] ||
    zj_fail "stopped at start, the properties read $(zj_prop Running) $(zj_prop LapCount) $(zj_prop SplitMs)"


# zj_timed <arguments...>: the command, with the clock read on both sides of it.
zj_timed() {
    ZJ_KEY_BEFORE_MS=$(zj_now_ms)
    zj_run 0 "$ZJ_TMP/out" "$ZJ_TMP/err" "$@"
    ZJ_KEY_AFTER_MS=$(zj_now_ms)
}
zj_timed --toggle
start_before=$ZJ_KEY_BEFORE_MS start_after=$ZJ_KEY_AFTER_MS
before=()
after=()
for i in 0 1; do
    sleep 0.3
    zj_timed --lap
    before[i]=$ZJ_KEY_BEFORE_MS
    after[i]=$ZJ_KEY_AFTER_MS
done
zj_expect_counting "--toggle did not start the stopwatch"
zj_run 3 "$ZJ_TMP/out" "$ZJ_TMP/err" --start
[[ "$(cat "$ZJ_TMP/err")" == "Nothing changed: already running" ]] ||
    zj_fail "--start while running printed '$(cat "$ZJ_TMP/err")'"
[[ "$(zj_prop Running)" == true ]] || zj_fail "running, Running reads $(zj_prop Running)"
[[ "$(zj_prop LapCount)" == 2 ]] || zj_fail "after two laps, LapCount reads $(zj_prop LapCount)"
gdbus call --session -d "$name" -o "$path" -m io.github.zoraki_j.ZorakiJ.GetLaps >"$ZJ_TMP/get-laps" ||
    zj_fail "GetLaps failed"
grep -qE '^\(\[\(1, (int64 )?[0-9]+, (int64 )?[0-9]+, "1 \| Split .*\), \(2, (int64 )?[0-9]+, (int64 )?[0-9]+, "2 \| Split .*\)\],\)$' "$ZJ_TMP/get-laps" ||
    zj_fail "GetLaps read $(cat "$ZJ_TMP/get-laps")"
# While running, the times are those of now: they grow between two reads.
split_a=$(zj_prop SplitMs)
sleep 0.1
split_b=$(zj_prop SplitMs)
lap_b=$(zj_prop LapMs)
((split_b >= split_a + 100 && split_b >= before[1] - start_after && lap_b <= split_b)) ||
    zj_fail "running, SplitMs read $split_a then $split_b, LapMs $lap_b"
zj_timed --toggle
zj_expect_standing "--toggle did not stop the stopwatch"
zj_shot 2-stopped
[[ "$(zj_prop Running)" == false ]] || zj_fail "stopped, Running reads $(zj_prop Running)"
split_a=$(zj_prop SplitMs)
sleep 0.1
[[ "$(zj_prop SplitMs)" == "$split_a" ]] || zj_fail "stopped, SplitMs moved from $split_a"
((split_a >= split_b)) || zj_fail "stopped, SplitMs reads $split_a, less than $split_b before"
# A lap sent while stopped after a run changes nothing: status 3, and (checked below, once
# the window has handled the call and copied the list) two laps and no LapRecorded for it.
zj_run 3 "$ZJ_TMP/out" "$ZJ_TMP/err" --lap
[[ "$(cat "$ZJ_TMP/err")" == "Nothing changed: stopped" ]] ||
    zj_fail "--lap stopped after a run printed '$(cat "$ZJ_TMP/err")'"

: >"$ZJ_TMP/empty"
zj_key alt+w
zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copy-all" || zj_fail "Alt+W put nothing on the clipboard"
zj_copied_entries "$ZJ_TMP/copy-all" 2
[[ "$(zj_prop LapCount)" == 2 ]] || zj_fail "--lap stopped after a run: LapCount reads $(zj_prop LapCount)"
lines=("${ZJ_LINES[@]}")
split=("${ZJ_SPLIT_MS[@]}")
# Each time against the moments the two calls can have reached the program.
zj_check_between "split 1" "${split[0]}" $((before[0] - start_after)) $((after[0] - start_before))
zj_check_between "split 2 - split 1" $((split[1] - split[0])) $((before[1] - after[0])) $((after[1] - before[0]))

zj_timed --reset
zj_wait_until "$ZJ_BOUND_S" eval '[[ "$(zj_prop LapCount)" == 0 ]]' || zj_fail "--reset left LapCount at $(zj_prop LapCount)"

# The signals, each with its PropertiesChanged, in the order of the commands.
zj_signals_seen() { [[ -f "$ZJ_TMP/monitor" ]] && grep -q 'ZorakiJ.ResetDone' "$ZJ_TMP/monitor"; }
zj_wait_until "$ZJ_BOUND_S" zj_signals_seen || zj_fail "gdbus monitor saw no ResetDone:
$(cat "$ZJ_TMP/monitor")"
mapfile -t seen < <(grep -oE 'ZorakiJ\.(Started|Stopped|LapRecorded|ResetDone)|PropertiesChanged' "$ZJ_TMP/monitor")
want=(ZorakiJ.Started PropertiesChanged ZorakiJ.LapRecorded PropertiesChanged
    ZorakiJ.LapRecorded PropertiesChanged ZorakiJ.Stopped PropertiesChanged
    ZorakiJ.ResetDone PropertiesChanged)
[[ "${seen[*]}" == "${want[*]}" ]] || zj_fail "gdbus monitor saw ${seen[*]}"
grep -qF "LapRecorded (2, \"${lines[1]//\"/\\\"}\")" "$ZJ_TMP/monitor" ||
    zj_fail "LapRecorded did not carry lap 2's entry: $(grep LapRecorded "$ZJ_TMP/monitor")"
zj_log "the signals: ${seen[*]}"

# A run started from the bus runs inside the call's delivery: closing ends it there too.
zj_timed --start
zj_expect_counting "--start did not start the stopwatch"
# A second copy runs, with a window, queued for the name.
(cd "$ZJ_CWD" && exec "$program") >"$ZJ_TMP/second.log" 2>&1 &
second_pid=$!
zj_at_exit 'kill -9 "$second_pid" 2>/dev/null; wait "$second_pid" 2>/dev/null'
zj_two_windows() { (($(xdotool search --onlyvisible --classname '^zoraki-j$' 2>/dev/null | wc -l) >= 2)); }
zj_wait_until "$ZJ_BOUND_S" zj_two_windows || zj_fail "the second copy shows no window"
kill -0 "$second_pid" 2>/dev/null || zj_fail "the second copy ended"
[[ "$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner "$name")" == "$owner" ]] || zj_fail "the second copy took $name"

zj_close_by_wm
zj_expect_clean_exit

# Closed, the first copy hands the name to the second, which takes the commands.
zj_wait_until "$ZJ_BOUND_S" zj_owned_by "$second_pid" ||
    zj_fail "the second copy did not get $name (owner pid '$(zj_owner_pid)')"
zj_run 0 "$ZJ_TMP/out" "$ZJ_TMP/err" --toggle
zj_running_prop() { [[ "$(zj_prop Running)" == "$1" ]]; }
zj_wait_until "$ZJ_BOUND_S" zj_running_prop true || zj_fail "--toggle did not start the second copy"
zj_run 0 "$ZJ_TMP/out" "$ZJ_TMP/err" --toggle
zj_wait_until "$ZJ_BOUND_S" zj_running_prop false || zj_fail "--toggle did not stop the second copy"
kill -9 "$second_pid"
wait "$second_pid" 2>/dev/null
zj_log "the name went to the second copy when the first closed"
zj_expect_not_running C.UTF-8 'ZORAKI-J is not running'

# A copy that shows the restore question owns the name from its start; a copy started then
# does not take it, and a lap sent meanwhile waits for the answer.
rm -f "$ZJ_APPDIR"/run-record*
zj_start append
zj_key Return
sleep 0.2
zj_key alt+l
zj_expect_counting "Enter did not start the stopwatch"
kill -9 "$ZJ_PID"
wait "$ZJ_PID" 2>/dev/null
[[ -s "$ZJ_APPDIR/run-record.json" ]] || zj_fail "no run record after the kill"
zj_launch append
question=$(zj_find_window 'ゾラキ-J') || zj_fail "no restore question"
asking_pid=$ZJ_PID
zj_wait_until "$ZJ_BOUND_S" zj_owned_by "$asking_pid" ||
    zj_fail "the copy asking the question does not own $name (owner pid '$(zj_owner_pid)')"
(cd "$ZJ_CWD" && exec "$program") >"$ZJ_TMP/third.log" 2>&1 &
third_pid=$!
zj_at_exit 'kill -9 "$third_pid" 2>/dev/null; wait "$third_pid" 2>/dev/null'
zj_wait_until "$ZJ_BOUND_S" zj_two_windows || zj_fail "the copy started during the question shows no window"
zj_owned_by "$asking_pid" || zj_fail "the copy started during the question took $name"
kill -9 "$third_pid"
wait "$third_pid" 2>/dev/null
zj_run 0 "$ZJ_TMP/out" "$ZJ_TMP/err" --lap
zj_activate "$question"
zj_key Return
ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "no main window after the question"
zj_activate "$ZJ_WID"
laps_two() { [[ "$(zj_prop LapCount)" == 2 ]]; }
zj_wait_until "$ZJ_BOUND_S" laps_two || zj_fail "the lap sent during the question was not recorded after はい (LapCount $(zj_prop LapCount))"
zj_close_by_wm
zj_expect_clean_exit
zj_log "the name is owned during the restore question, and its lap waited for the answer"
zj_log "passed"
