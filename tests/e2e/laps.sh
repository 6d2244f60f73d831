#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A first run without data.ini: Start, three laps spaced by real sleeps, Stop; then copy all,
# save all through the real save dialog, search and copy one; closing writes the defaults.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init laps "$@"

[[ ! -e "$(zj_data_ini)" ]] || zj_fail "data.ini exists before the first start"
zj_start
zj_shot 1-start

# Uneven gaps, so that a lap that records the wrong key's time cannot pass.
gaps=(0.45 0.8 0.35 0.6)
zj_key_timed Return
start_before=$ZJ_KEY_BEFORE_MS start_after=$ZJ_KEY_AFTER_MS
before=()
after=()
for i in 0 1 2; do
    sleep "${gaps[i]}"
    zj_key_timed alt+l
    before[i]=$ZJ_KEY_BEFORE_MS
    after[i]=$ZJ_KEY_AFTER_MS
done
sleep "${gaps[3]}"
zj_key Return # Stop is the default button while running
zj_expect_standing "Enter did not stop the stopwatch"
zj_shot 2-stopped

: >"$ZJ_TMP/empty"
zj_key alt+w
zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copy-all" || zj_fail "Alt+W put nothing on the clipboard"

# Three lines "n | Split <time> | Lap <time>", each ending in CR LF, and nothing else.
zj_copied_entries "$ZJ_TMP/copy-all" 3
lines=("${ZJ_LINES[@]}")
split=("${ZJ_SPLIT_MS[@]}")
lap=("${ZJ_LAP_MS[@]}")

# The recorded times against the times the keys were sent.
zj_check_between "split 1" "${split[0]}" $((before[0] - start_after)) $((after[0] - start_before))
zj_check_between "split 2 - split 1" $((split[1] - split[0])) $((before[1] - after[0])) $((after[1] - before[0]))
zj_check_between "split 3 - split 1" $((split[2] - split[0])) $((before[2] - after[0])) $((after[2] - before[0]))
# Each lap restarts the lap channel at the tick of its own mark, so a lap time is exactly
# the gap between two splits, also with the sound played on every key (sounds are on without
# a data.ini).
previous=0
for i in 0 1 2; do
    want=$((split[i] - previous))
    zj_log "lap $((i + 1)): recorded ${lap[i]} ms, split difference $want ms"
    ((lap[i] == want)) || zj_fail "lap $((i + 1)) is ${lap[i]} ms, not the split difference $want ms"
    previous=${split[i]}
done

# Save all: a name without extension typed into the save dialog gets ".txt".
zj_key alt+y
dlg=$(zj_find_window '全部保存' 10) || zj_fail "the save dialog did not open"
zj_activate "$dlg"
zj_shot 3-save-dialog
zj_type kiroku
zj_key Return
zj_wait_file "$ZJ_CWD/kiroku.txt" || zj_fail "no kiroku.txt in the current folder: $(ls -A "$ZJ_CWD")"
[[ ! -e "$ZJ_CWD/kiroku" ]] || zj_fail "a file without extension was written too"
zj_expect_bytes "$ZJ_CWD/kiroku.txt" "${lines[0]//%/%%}\r\n${lines[1]//%/%%}\r\n${lines[2]//%/%%}\r\n\r\n"
zj_log "kiroku.txt: three lines and an empty line, $(wc -c <"$ZJ_CWD/kiroku.txt") bytes"
# The file is written once the dialog has returned; its window may take a moment longer to
# leave the screen.
zj_dialog_gone() { ! zj_find_window '全部保存' 0 >/dev/null; }
zj_wait_until "$ZJ_BOUND_S" zj_dialog_gone || zj_fail "the save dialog is still open"

# Search: 2 and Enter in the search box selects the second entry; Alt+C copies it alone.
zj_activate "$ZJ_WID"
zj_click 509 13 # searchBox
zj_type 2
zj_key Return
zj_key alt+c
# A message from the search would be up before the program takes Alt+C.
zj_copied_or_message() {
    zj_find_window 'ゾラキ-J' 0 >/dev/null || zj_clip_differs "$ZJ_TMP/copy-all" "$ZJ_TMP/copy-one"
}
zj_wait_until "$ZJ_BOUND_S" zj_copied_or_message || zj_fail "Alt+C did not change the clipboard"
zj_find_window 'ゾラキ-J' 0 >/dev/null && zj_fail "the search showed a message"
printf '%s' "${lines[1]}" >"$ZJ_TMP/want-one"
cmp -s "$ZJ_TMP/want-one" "$ZJ_TMP/copy-one" ||
    zj_fail "Alt+C after searching 2 copied '$(od -c "$ZJ_TMP/copy-one" | head -5)', not '${lines[1]}'"
zj_log "search 2, Alt+C: '${lines[1]}'"
zj_shot 4-searched

zj_close_by_wm
zj_expect_clean_exit
zj_expect_bytes "$(zj_data_ini)" '1,1,1,1\r\n'
zj_log "passed"
