#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A lap pressed while the program is stopped (SIGSTOP for 3 s, then SIGCONT): it records the
# time of the press, taken from the key's X timestamp, not the time it was delivered.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init stall "$@"

zj_start
zj_key_timed Return # Start
start_before=$ZJ_KEY_BEFORE_MS start_after=$ZJ_KEY_AFTER_MS
zj_expect_counting "Enter did not start the stopwatch"

kill -STOP "$ZJ_PID" || zj_fail "could not stop the program"
sleep 0.5
zj_key_timed alt+l # the X server stamps it now; the program reads it after the continue
press_before=$ZJ_KEY_BEFORE_MS press_after=$ZJ_KEY_AFTER_MS
sleep 2.5
continued=$(zj_now_ms)
kill -CONT "$ZJ_PID" || zj_fail "could not continue the program"

zj_key Return # Stop
zj_expect_standing "Enter did not stop the stopwatch after the continue"
zj_shot stopped
: >"$ZJ_TMP/empty"
zj_key alt+w
zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copy-all" || zj_fail "Alt+W put nothing on the clipboard"
zj_copied_entries "$ZJ_TMP/copy-all" 1
split=${ZJ_SPLIT_MS[0]}

# Stamps are exact to the millisecond on both keys; the program's own scheduling on a loaded
# machine moves nothing, so the margin only covers a Start read a little late.
low=$((press_before - start_after)) high=$((press_after - start_before))
zj_log "lap: recorded $split ms, pressed $low to $high ms after the Start"
((split >= low - 250 && split <= high + 250)) || zj_fail "the lap is not at its press: $split ms"
# Delivered no earlier than the continue, 2.5 s after the press.
delivered=$((continued - start_after))
zj_log "lap: delivered at least $delivered ms after the Start"
((delivered - split >= 2000)) || zj_fail "the lap is dated $((delivered - split)) ms before its delivery, not at its press"

zj_close_by_wm
zj_expect_clean_exit
zj_log "pass"
