#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SIGTERM, SIGINT and SIGHUP end the program as a close from the desktop does: status 0, the
# option changed in the session written to data.ini, the copied laps handed to the clipboard
# manager (a stand-in that owns CLIPBOARD_MANAGER); unlike a close, the run keeps its record,
# which the next start offers and restores.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init end-signals "$@"
record=$ZJ_APPDIR/run-record.json

for sig in TERM INT HUP; do
    rm -f "$ZJ_APPDIR"/run-record*
    printf '1,1,1,1\r\n' >"$(zj_data_ini)"
    zj_start_clipboard_manager "$ZJ_TMP/m-$sig"

    zj_start append
    zj_option_and_two_laps
    zj_expect_counting "SIG$sig: Enter did not start the stopwatch"
    : >"$ZJ_TMP/empty"
    zj_key alt+w
    zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copied-$sig" || zj_fail "SIG$sig: Alt+W put nothing on the clipboard"

    kill -"$sig" "$ZJ_PID"
    zj_wait_until "$ZJ_BOUND_S" zj_program_ended || zj_fail "SIG$sig: the program still runs"
    wait "$ZJ_PID"
    rc=$?
    ZJ_PID= ZJ_WID=
    ((rc == 0)) || zj_fail "SIG$sig: exit status $rc"
    zj_expect_bytes "$(zj_data_ini)" '1,1,0,1\r\n'
    [[ -e "$ZJ_TMP/m-$sig/answered" ]] || zj_fail "SIG$sig: the clipboard was not handed over"
    cmp -s "$ZJ_TMP/copied-$sig" "$ZJ_TMP/m-$sig/saved" || zj_fail "SIG$sig: the manager saved other bytes"
    [[ -s "$record" ]] || zj_fail "SIG$sig: the run left no record"
    zj_stop_clipboard_manager

    # The next start offers the run back.
    zj_expect_restored "SIG$sig" "$ZJ_TMP/copied-$sig"
    zj_log "SIG$sig: status 0, data.ini written, clipboard handed over, run restored"
done
zj_log "passed"
