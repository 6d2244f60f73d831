#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A blind user with Orca: the real screen reader, its speech read from its debug log, on
# this case's own X display, session bus and accessibility bus. Checked: the read-outs are
# spoken with their captions and times, Start, Lap and Stop are confirmed, keypad Enter
# twice (Orca's detailed "where am I") never starts or stops the run even while Orca is too
# slow to claim the keys, the search box is read whole, a restored running run is said
# to run with the focus on Stop(D), and the history window opens on 現在の計測 and reads its
# lap table cell by cell with the column headers.
#
# Orca refuses to start beside another Orca of the same user, so the cases that run it hold
# one lock (CMakeLists.txt). Without a sound server speech-dispatcher gets the dummy
# module; Orca logs what it speaks before handing it over, so the log has every word.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init orca "$@"

client="$(dirname "${BASH_SOURCE[0]}")/atspi_client.py"
bus=io.github.zoraki_j.ZorakiJ
time_re="[0-9]{2}:[0-9]{2}'[0-9]{2}\"[0-9]{3}"
command -v orca >/dev/null || zj_fail "orca is not installed"
command -v speech-dispatcher >/dev/null || zj_fail "speech-dispatcher is not installed"
command -v gdbus >/dev/null || zj_fail "gdbus is missing (libglib2.0-bin)"

zj_start_atspi_bus

# speech-dispatcher, started by Orca, reads its configuration from XDG_CONFIG_HOME and puts
# its socket under XDG_RUNTIME_DIR: both are this case's own.
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$ZJ_TMP/bin"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<CONF
LogDir "$ZJ_TMP"
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
CONF
# Orca's log is block-buffered; a copy of its launcher opens it line-buffered. The copy is
# named orca, as Orca looks for itself by that name.
sed "s/open(args.debug_file, 'w')/open(args.debug_file, 'w', buffering=1)/" "$(command -v orca)" \
    >"$ZJ_TMP/bin/orca"
chmod +x "$ZJ_TMP/bin/orca"
grep -q 'buffering=1' "$ZJ_TMP/bin/orca" || zj_fail "could not make Orca's log line-buffered"
orca_log=$ZJ_TMP/orca.log
orca_pid=

stop_orca() {
    [[ -n "$orca_pid" ]] || return 0
    kill -CONT "$orca_pid" 2>/dev/null
    kill "$orca_pid" 2>/dev/null
    zj_wait_until 20 orca_ended || kill -9 "$orca_pid" 2>/dev/null
    wait "$orca_pid" 2>/dev/null
    orca_pid=
}
orca_ended() { ! kill -0 "$orca_pid" 2>/dev/null; }
# speech-dispatcher outlives Orca; its pid file is in this case's runtime folder.
stop_speechd() {
    local pid
    pid=$(cat "$XDG_RUNTIME_DIR"/speech-dispatcher/pid/speech-dispatcher.pid 2>/dev/null) || return 0
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
    return 0
}
zj_at_exit 'stop_speechd'
zj_at_exit 'stop_orca'

# ZJ_E2E_GO_ON=1: a failed check is reported and the case goes on to the next one, so that
# a single run shows every check of an older build (waits then end after 15 s).
failures=0
check_fail() {
    if [[ -n "${ZJ_E2E_GO_ON:-}" ]]; then
        printf '[%s] FAIL (going on): %s\n' "$ZJ_CASE" "$*" >&2
        failures=$((failures + 1))
        return 0
    fi
    zj_fail "$@"
}
wait_s=$ZJ_BOUND_S
[[ -n "${ZJ_E2E_GO_ON:-}" ]] && wait_s=15

# The speech lines, without their voice settings.
speech() { grep -a 'SPEECH OUTPUT:' "$orca_log" 2>/dev/null | sed -E "s/^.*SPEECH OUTPUT: //; s/\{'established'.*$//; s/ ACSS.*$//"; }
mark=0
orca_mark() { mark=$(speech | wc -l); }
# Whether Orca said something matching the regular expression since the mark.
orca_said() { speech | tail -n +$((mark + 1)) | grep -qE -- "$1"; }
# Waits for it; the failure shows what was said since the mark.
expect_said() {
    local what=$1 re=$2
    if ! zj_wait_until "$wait_s" orca_said "$re"; then
        check_fail "$what: Orca did not say /$re/; it said:
$(speech | tail -n +$((mark + 1)) | tail -n 20)"
        return 0
    fi
    zj_log "$what: $(speech | tail -n +$((mark + 1)) | grep -E -- "$re" | head -1)"
}

running() {
    gdbus call --session -d "$bus" -o /io/github/zoraki_j/ZorakiJ \
        -m org.freedesktop.DBus.Properties.Get "$bus" Running 2>/dev/null
}
expect_running() {
    local got
    got=$(running) || zj_fail "no answer on the session bus"
    [[ "$got" == "(<$1>,)" ]] || check_fail "$2: Running is $got, not $1"
}

# Keypad Enter twice while Orca is stopped, so that it cannot claim the keys before Qt's
# bridge gives up on it; then a Tab, which reaches the program after them, and its focus
# spoken: by then the program had both presses. Orca 43 grabs its keys at the X server when
# it can, and a stopped Orca holds them there; a key that gets past the grab (while Orca
# renews its grabs, or where it listens through the bridge instead) reaches the window
# itself, as the second pair, sent to the window, does.
kp_enter_twice_slow() {
    local commands_before
    commands_before=$(run_signals)
    kill -STOP "$orca_pid"
    xdotool key KP_Enter KP_Enter
    xdotool key --window "$ZJ_WID" KP_Enter KP_Enter
    sleep 0.35
    kill -CONT "$orca_pid"
    orca_mark
    zj_key Tab
    expect_said "focus after keypad Enter twice ($1)" "$2"
    # Twice Enter would be Start and Stop (or Stop and Start): Running alone cannot tell.
    (($(run_signals) == commands_before)) ||
        check_fail "keypad Enter twice ($1) started or stopped the run: $(grep -aE 'Started|Stopped' "$ZJ_TMP/signals.log" | tail -n 4)"
}

# Every Started and Stopped signal the program sent, from a monitor of its bus name.
run_signals() { grep -acE "$bus\.(Started|Stopped) " "$ZJ_TMP/signals.log"; }

start_orca() {
    : >"$orca_log"
    "$ZJ_TMP/bin/orca" --debug --debug-file="$orca_log" >>"$ZJ_TMP/orca.out" 2>&1 &
    orca_pid=$!
    if ! zj_wait_until "$ZJ_BOUND_S" orca_said 'Screen reader on'; then
        if ! kill -0 "$orca_pid" 2>/dev/null; then
            zj_log "SKIP: Orca cannot start here: $(tail -c 400 "$ZJ_TMP/orca.out")"
            exit 77
        fi
        zj_fail "Orca runs but never spoke (log: $(tail -c 600 "$orca_log"))"
    fi
}

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
zj_start
gdbus monitor --session --dest "$bus" >"$ZJ_TMP/signals.log" 2>&1 &
monitor_pid=$!
zj_at_exit 'kill "$monitor_pid" 2>/dev/null'
orca_mark
start_orca
zj_activate "$ZJ_WID"
expect_said "the focus at start" '^.Start\(S\) push button'

# 1. The read-outs, by their captions, in the tab sequence.
orca_mark
zj_key Tab
expect_said "the lap read-out" "^.Lap $time_re"
orca_mark
zj_key Tab Tab Tab Tab Tab
expect_said "the split read-out" "^.Split $time_re"
orca_mark
zj_key Tab Tab Tab Tab Tab
expect_said "the clock read-out" "^.Time [0-9]{2}:[0-9]{2}:[0-9]{2}"
# "Where am I" on it (Orca waits a moment for a second press).
orca_mark
xdotool key KP_Enter
expect_said "where am I on the clock read-out" "^.Time [0-9]{2}:[0-9]{2}:[0-9]{2}"
# Keypad Enter twice, stopped: no Start.
kp_enter_twice_slow stopped 'Split表示'
expect_running false "keypad Enter twice while stopped"

# 2. Start, a lap, keypad Enter twice while running, Stop.
orca_mark
zj_key alt+s
expect_said "Start confirmed" '^.notification Start'
expect_running true "after Alt+S"
orca_mark
zj_key alt+l
expect_said "Lap confirmed" "^.notification Lap 1 $time_re"
kp_enter_twice_slow running 'Lap表示'
expect_running true "keypad Enter twice while running"
orca_mark
zj_key Return
expect_said "Stop confirmed" "^.notification Stop $time_re"
expect_running false "after Return (the default button Stop)"

# 3. The search box: a search that selects, and its text read whole on focus.
zj_click 505 12
orca_mark
zj_type 1
zj_key Return
expect_said "the search confirmed" "^.notification 1 \| Split $time_re"
zj_key ctrl+a
zj_type 12
orca_mark
zj_key Tab
expect_said "the focus after the search box" '^.検索 push button'
orca_mark
zj_key shift+Tab
expect_said "the search box read whole" "^'12'"
orca_said "^'1 selected" && check_fail "the search box was read one character short"

# The about window's text boxes, read whole; back in the window, Tab into the search box.
orca_mark
zj_click 548 268
expect_said "the about window's web address" "^'https://zj\\.example(\\.| selected\\.)?'"
orca_mark
zj_key Tab
expect_said "the about window's mail address" "^'zoraki@zj\\.example(\\.| selected\\.)?'"
orca_mark
zj_key Tab space
expect_said "back from the about window" '^.About push button'
orca_mark
zj_key Tab
expect_said "the search box read whole, tabbed into" "^'12'"

# 4. A running run killed and restored: the focus on Stop(D), and speech that it runs.
zj_key alt+s
expect_running true "Start before the kill"
zj_wait_file "$ZJ_APPDIR/run-record.json"
kill -9 "$ZJ_PID"
wait "$ZJ_PID" 2>/dev/null
ZJ_PID= ZJ_WID=
zj_launch append
question=$(zj_find_window 'ゾラキ-J') || zj_fail "no restore question"
zj_activate "$question"
orca_mark
zj_key Return
ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "no main window after the question"
zj_activate "$ZJ_WID"
expect_said "the focus after the restore" '^.Stop\(D\) push button'
expect_said "the restored run said to run" "^.notification 計測中 $time_re"
orca_said '^.Start\(S\) push button' && check_fail "the focus went to Start(S) after the restore"
expect_running true "after the restore"

# 5. The history window: an earlier run of four laps in the file, Ctrl+H, and the lap
# table's cells read with their column headers.
"$(dirname "$ZJ_PROGRAM_SRC")/zj_history_gen" "$ZJ_APPDIR/history.sqlite" 1 4 >/dev/null ||
    zj_fail "could not make the history file"
zj_key alt+l
orca_mark
zj_key ctrl+h
hist=$(zj_find_window '履歴') || zj_fail "Ctrl+H opened no window titled 履歴"
zj_activate "$hist"
expect_said "the run list, focused" '現在の計測'
orca_mark
zj_key Tab
expect_said "the lap table, focused" 'ラップ'
expect_said "its first cell, the lap's number" "^'1\\.'"
# One cell at a time, each spoken before the next (Orca speaks the latest focus only); a
# move along the row names the column.
for header in スプリット ラップ 差; do
    orca_mark
    zj_key Right
    expect_said "the $header cell with its header" "^'$header column header ([+−±]$time_re|$time_re)"
done
zj_key Escape

speech >"$ZJ_TMP/speech.txt"
zj_close_by_wm
zj_expect_clean_exit
((failures == 0)) || zj_fail "$failures checks failed"
zj_log "passed"
