#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The history file against the real program, read with python3's sqlite3 module as any
# other program would: a run killed after three laps and declined at the next start (いいえ)
# is in history.sqlite with its laps; a Reset and a normal close add their runs; the file
# passes SQLite's integrity check.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init history "$@"

readonly QUESTION_TITLE='ゾラキ-J'
history=$ZJ_APPDIR/history.sqlite

history_query() { zj_history_query "$history" "$1"; }

# 1. Start, three laps, kill -9 while running.
zj_start
zj_key Return
for gap in 0.3 0.4 0.3; do
    sleep "$gap"
    zj_key alt+l
done
sleep 0.2
kill -9 "$ZJ_PID"
wait "$ZJ_PID" 2>/dev/null
ZJ_PID= ZJ_WID=
[[ -s "$ZJ_APPDIR/run-record.json" ]] || zj_fail "no run record after the kill"

# 2. いいえ at the next start: the run goes to the history.
zj_launch append
question=$(zj_find_window "$QUESTION_TITLE") || zj_fail "no restore question"
zj_activate "$question"
zj_shot history-question
zj_key alt+n
ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "no main window after the question"
zj_activate "$ZJ_WID"
[[ -s "$history" ]] || zj_fail "no history.sqlite after いいえ: $(ls -A "$ZJ_APPDIR")"
rows=$(history_query "SELECT count(*), sum(lap_count) FROM run")
[[ $rows == "1 3" ]] || zj_fail "after いいえ the history holds (runs, laps) $rows"
mapfile -t laps < <(history_query "SELECT number, split_ms, lap_ms FROM lap ORDER BY number")
((${#laps[@]} == 3)) || zj_fail "the declined run has laps: ${laps[*]}"
prev=0
for i in 0 1 2; do
    read -r number split lap <<<"${laps[$i]}"
    ((number == i + 1 && lap > 0 && split == prev + lap)) || zj_fail "lap row '${laps[$i]}' after split $prev"
    prev=$split
done
read -r split started ended < <(history_query "SELECT split_ms, started_ms, ended_ms FROM run")
((split >= prev && ended > started)) || zj_fail "the run's split $split, start $started, end $ended"
zj_log "after いいえ: one run of 3 laps, ${prev} ms to the last lap, split $split ms"

# 3. A run ended by Reset, and one ended by a normal close, while running.
zj_key Return
sleep 0.3
zj_key alt+l
zj_key Return
zj_expect_standing "Enter did not stop the stopwatch"
zj_key alt+r
zj_key Return
sleep 0.3
zj_close_by_wm
zj_expect_clean_exit
rows=$(history_query "SELECT count(*), sum(lap_count) FROM run")
[[ $rows == "3 4" ]] || zj_fail "after a Reset and a close the history holds (runs, laps) $rows"
check=$(history_query "PRAGMA integrity_check")
[[ $check == ok ]] || zj_fail "integrity check: $check"
[[ ! -e "$ZJ_APPDIR/run-record.json" ]] || zj_fail "a normal close left the record"
zj_log "passed"
