#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The options clicked off and on, some of them while the stopwatch runs, then the window
# closed through the window manager during the run: data.ini holds the options in force and
# the program ends at once with status 0.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init close-while-running "$@"

# Client coordinates of the check boxes (centres).
readonly SPLIT_X=40 SPLIT_Y=164 LAP_X=40 LAP_Y=188
readonly ESP_X=60 ESP_Y=248 US_X=60 US_Y=272

# An existing data.ini must be replaced whole, not appended to or left alone.
printf '1,1,1,1\r\n1,1,1,1\r\n' >"$(zj_data_ini)"
zj_start
zj_shot 1-start

zj_click $ESP_X $ESP_Y     # 1,1,0,1
zj_click $SPLIT_X $SPLIT_Y # 0,1,0,1
zj_shot 2-options-off
zj_key Return # Start
sleep 0.4
# Unchecking show lap while show split is off swaps the two: 1,0,0,1.
zj_click $LAP_X $LAP_Y
zj_click $US_X $US_Y # 1,0,0,0
zj_click $US_X $US_Y # 1,0,0,1
zj_click $ESP_X $ESP_Y # 1,0,1,1
zj_click $ESP_X $ESP_Y # 1,0,0,1
sleep 0.3
zj_shot 3-running
zj_expect_counting "show split should be on and the stopwatch running"

[[ "$(xdotool getwindowname "$ZJ_WID")" == "$ZJ_TITLE" ]] || zj_fail "the main window is gone"
zj_close_by_wm
zj_expect_clean_exit
zj_expect_bytes "$(zj_data_ini)" '1,0,0,1\r\n'
zj_log "data.ini: 1,0,0,1 CR LF"
zj_log "passed"
