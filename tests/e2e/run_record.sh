#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run record against kill -9: a run killed after three laps is offered back at the next
# start; Yes brings the entries back byte for byte and the split still counts the true time
# since the first Start; No starts afresh and leaves no record. A normal close while running
# leaves none either, and a run killed while stopped comes back stopped.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init run-record "$@"

readonly QUESTION_TITLE='ゾラキ-J'
record=$ZJ_APPDIR/run-record.json
time_re="[0-9]{2,}:[0-9]{2}'[0-9]{2}\"[0-9]{3}"

# Kills the program as a crash would: no handler runs, nothing is written.
kill_program() {
    kill -9 "$ZJ_PID"
    wait "$ZJ_PID" 2>/dev/null
    ZJ_PID=
    ZJ_WID=
    [[ -s "$record" ]] || zj_fail "no run record after the kill: $(ls -A "$ZJ_APPDIR")"
}

# Starts the program, expects the restore question before the main window and answers it
# with key $1 (Return: the default, はい; alt+n: いいえ).
start_and_answer() {
    local question
    zj_launch append
    question=$(zj_find_window "$QUESTION_TITLE") || zj_fail "no restore question"
    zj_activate "$question"
    zj_shot "question-$2"
    zj_key "$1"
    ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "no main window after the question"
    zj_activate "$ZJ_WID"
    zj_wait_until "$ZJ_BOUND_S" zj_window_drawn "$ZJ_WID" || zj_fail "the window never drew"
}

# Copy all into file $1 (the clipboard must change from file $2).
copy_all() {
    zj_key alt+w
    zj_clip_changed "$2" "$1" || zj_fail "Alt+W put nothing new on the clipboard"
}

# 1. Start, three laps, kill -9 while running.
zj_start
zj_key_timed Return
start_before=$ZJ_KEY_BEFORE_MS start_after=$ZJ_KEY_AFTER_MS
for gap in 0.3 0.5 0.4; do
    sleep "$gap"
    zj_key alt+l
done
: >"$ZJ_TMP/empty"
copy_all "$ZJ_TMP/before" "$ZJ_TMP/empty"
(($(tr -cd '\n' <"$ZJ_TMP/before" | wc -c) == 3)) || zj_fail "copy all before the kill: $(cat "$ZJ_TMP/before")"
zj_shot 1-three-laps
kill_program
zj_log "killed while running; record of $(wc -c <"$record") bytes"

# 2. Yes: the same entries, and the run goes on with its true time.
start_and_answer Return yes
zj_shot 2-restored
zj_expect_counting "the restored run should go on running"
copy_all "$ZJ_TMP/after" "$ZJ_TMP/empty"
cmp -s "$ZJ_TMP/before" "$ZJ_TMP/after" ||
    zj_fail "copy all after the restore differs: $(od -c "$ZJ_TMP/after" | head -10)"
zj_log "copy all after the restore: the same $(wc -c <"$ZJ_TMP/after") bytes"
zj_key_timed alt+l
lap_before=$ZJ_KEY_BEFORE_MS lap_after=$ZJ_KEY_AFTER_MS
copy_all "$ZJ_TMP/four" "$ZJ_TMP/after"
line=$(tr -d '\r' <"$ZJ_TMP/four" | sed -n 4p)
re="^4 \| Split ($time_re) \| Lap ($time_re)$"
[[ $line =~ $re ]] || zj_fail "the fourth entry is '$line'"
split=$(zj_text_ms "${BASH_REMATCH[1]}")
low=$((lap_before - start_after)) high=$((lap_after - start_before))
zj_log "split at the lap after the restore: $split ms, keys $low to $high ms apart"
((split >= low - 50 && split <= high + 50)) || zj_fail "the restored split is off by more than 50 ms"

# 3. Killed again; No: an empty list, stopped, and no record.
kill_program
start_and_answer alt+n no
zj_shot 3-declined
[[ ! -e "$record" ]] || zj_fail "the record is still there after いいえ"
zj_expect_standing "after いいえ the stopwatch should be stopped"
# One lap of a new run: the list held nothing before it.
zj_key Return
sleep 0.2
zj_key alt+l
zj_key Return
zj_expect_standing "Enter did not stop the stopwatch"
copy_all "$ZJ_TMP/fresh" "$ZJ_TMP/four"
mapfile -t lines < <(tr -d '\r' <"$ZJ_TMP/fresh")
((${#lines[@]} == 1)) && [[ ${lines[0]} == "1 | Split "* ]] ||
    zj_fail "after いいえ and one lap copy all holds: ${lines[*]}"

# 4. A record written while stopped comes back stopped.
kill_program
start_and_answer Return stopped
zj_expect_standing "a run recorded while stopped should come back stopped"
copy_all "$ZJ_TMP/stopped" "$ZJ_TMP/empty"
cmp -s "$ZJ_TMP/fresh" "$ZJ_TMP/stopped" || zj_fail "the stopped run came back with other entries"

# 5. A normal close while running leaves no record, and the next start asks nothing.
zj_key Return
zj_expect_counting "Start after the restore"
zj_close_by_wm
zj_expect_clean_exit
[[ ! -e "$record" ]] || zj_fail "a normal close left the record"
[[ ! -e "$ZJ_APPDIR/run-record.lock" ]] || zj_fail "a normal close left the lock file"
zj_start append
zj_find_window "$QUESTION_TITLE" 0 >/dev/null && zj_fail "a question after a normal close"
zj_shot 4-after-close
zj_close_by_wm
zj_expect_clean_exit
zj_log "passed"
