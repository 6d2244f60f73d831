#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two copies running at once, each changing an option of its own: the copy that closes last
# keeps the other's change in data.ini instead of writing back what it read at its start.
# A copy that changed nothing leaves the file as it is (the same file, not written again).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init two-copies "$@"

readonly ESP_X=60 ESP_Y=248 US_X=60 US_Y=272

# close_copy <pid> <window>: closes that copy through the window manager, status 0.
close_copy() {
    ZJ_PID=$1 ZJ_WID=$2
    zj_close_by_wm
    zj_expect_clean_exit
}

printf '1,1,1,1\r\n' >"$(zj_data_ini)"
zj_start
a_pid=$ZJ_PID a_wid=$ZJ_WID
zj_launch append
b_pid=$ZJ_PID
b_wid=$(zj_find_window "$ZJ_TITLE" "$ZJ_BOUND_S" "$b_pid") || zj_fail "no window of the second copy"
[[ "$b_wid" != "$a_wid" ]] || zj_fail "both copies show the same window"

# The first copy turns the tick timer off, the second the sounds.
ZJ_WID=$a_wid
zj_activate "$a_wid"
zj_click $ESP_X $ESP_Y
ZJ_WID=$b_wid
zj_activate "$b_wid"
zj_click $US_X $US_Y

close_copy "$a_pid" "$a_wid"
zj_expect_bytes "$(zj_data_ini)" '1,1,0,1\r\n'
close_copy "$b_pid" "$b_wid"
zj_expect_bytes "$(zj_data_ini)" '1,1,0,0\r\n'
zj_log "both copies' changes kept: $(od -An -c "$(zj_data_ini)" | tr -s ' ')"

# Nothing changed: the file stays the very same file.
before=$(stat -c '%i %Y' "$(zj_data_ini)")
zj_start
zj_close_by_wm
zj_expect_clean_exit
[[ "$(stat -c '%i %Y' "$(zj_data_ini)")" == "$before" ]] ||
    zj_fail "a copy that changed nothing wrote data.ini again"
zj_expect_bytes "$(zj_data_ini)" '1,1,0,0\r\n'
zj_log "passed"
