#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The X server dies under the program (Xvfb killed), stopped and while running: the option
# changed in the session is in data.ini and the run keeps its record, which the next start
# on a new display offers and restores. The clipboard cannot be handed over: it lived on the
# display that is gone. Qt ends such a program with status 1, which stays.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init display-lost "$@"

record=$ZJ_APPDIR/run-record.json


for state in stopped running; do
    rm -f "$ZJ_APPDIR"/run-record*
    printf '1,1,1,1\r\n' >"$(zj_data_ini)"
    zj_start append
    zj_option_and_two_laps
    if [[ $state == stopped ]]; then
        zj_key Return
        zj_expect_standing "$state: Enter did not stop the stopwatch"
    else
        zj_expect_counting "$state: Enter did not start the stopwatch"
    fi
    : >"$ZJ_TMP/empty"
    zj_key alt+w
    zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copied-$state" || zj_fail "$state: Alt+W put nothing on the clipboard"

    kill -9 "$ZJ_X_PID"
    wait "$ZJ_X_PID" 2>/dev/null
    zj_wait_until "$ZJ_BOUND_S" zj_program_ended || zj_fail "$state: the program still runs without its display"
    wait "$ZJ_PID"
    rc=$?
    ZJ_PID= ZJ_WID=
    zj_log "$state: ended with status $rc without its display"
    ((rc == 0 || rc == 1)) || zj_fail "$state: status $rc (a crash?)"
    zj_expect_bytes "$(zj_data_ini)" '1,1,0,1\r\n'
    [[ -s "$record" ]] || zj_fail "$state: the run left no record"

    kill "$ZJ_WM_PID" 2>/dev/null
    wait "$ZJ_WM_PID" 2>/dev/null
    zj_x_start "$ZJ_TMP" || zj_fail "no new X server"
    zj_wm_start "$ZJ_TMP" || zj_fail "openbox did not start on the new display"

    zj_expect_restored "$state" "$ZJ_TMP/copied-$state"
    zj_log "$state: data.ini written, run restored on the next display"
done
zj_log "passed"
