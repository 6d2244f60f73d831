#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The clipboard at exit: copy all, then close the window. With a clipboard manager running
# (a stand-in that owns CLIPBOARD_MANAGER and answers SAVE_TARGETS) the copied laps stay on
# the clipboard after the program has ended; a manager that answers late does not hold the
# end up until it answers; with none the program ends as before.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init clipboard-exit "$@"
# A run of two laps, copied with Alt+W; the copy in file $1.
laps_copied() {
    zj_two_laps
    zj_key Return
    zj_expect_standing "Enter did not stop the stopwatch"
    : >"$ZJ_TMP/empty"
    zj_key alt+w
    zj_clip_changed "$ZJ_TMP/empty" "$1" || zj_fail "Alt+W put nothing on the clipboard"
    (($(tr -cd '\n' <"$1" | wc -c) == 2)) || zj_fail "copy all holds: $(cat "$1")"
}

# 1. A manager that answers at once keeps the copied laps.
zj_start_clipboard_manager "$ZJ_TMP/m1"
zj_start
laps_copied "$ZJ_TMP/copied"
zj_shot 1-copied
zj_close_by_wm
zj_expect_clean_exit
[[ -e "$ZJ_TMP/m1/answered" ]] || zj_fail "the program ended without handing the clipboard over"
cmp -s "$ZJ_TMP/copied" "$ZJ_TMP/m1/saved" ||
    zj_fail "the manager saved '$(od -c "$ZJ_TMP/m1/saved" | head -5)'"
zj_clip_to "$ZJ_TMP/after-exit"
cmp -s "$ZJ_TMP/copied" "$ZJ_TMP/after-exit" || zj_fail "the clipboard after the exit holds other bytes"
zj_log "after the exit the clipboard still holds the $(wc -c <"$ZJ_TMP/copied") copied bytes"
zj_stop_clipboard_manager

# 2. A manager that answers 20 s late: the program ends long before that.
zj_start_clipboard_manager "$ZJ_TMP/m2" 20000
zj_start append
laps_copied "$ZJ_TMP/copied2"
zj_close_by_wm
zj_expect_clean_exit
[[ -e "$ZJ_TMP/m2/asked" ]] || zj_fail "the slow manager was never asked"
[[ ! -e "$ZJ_TMP/m2/answered" ]] || zj_fail "the program waited for the slow manager's answer"
zj_stop_clipboard_manager

# 3. No manager: the end is as before.
zj_start append
laps_copied "$ZJ_TMP/copied3"
zj_close_by_wm
zj_expect_clean_exit
zj_log "passed"
