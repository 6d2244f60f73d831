#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SIGTERM, SIGINT and SIGHUP end the program as a close from the desktop does: status 0, the
# option changed in the session written to data.ini, the copied laps handed to the clipboard
# manager (a stand-in that owns CLIPBOARD_MANAGER); unlike a close, the run keeps its record,
# which the next start offers and restores.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init end-signals "$@"
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || zj_fail "python3-xlib is not installed"

record=$ZJ_APPDIR/run-record.json

manager_pid=
stop_manager() {
    [[ -n "$manager_pid" ]] || return 0
    kill "$manager_pid" 2>/dev/null
    wait "$manager_pid" 2>/dev/null
    manager_pid=
}
zj_at_exit stop_manager

for sig in TERM INT HUP; do
    rm -f "$ZJ_APPDIR"/run-record*
    printf '1,1,1,1\r\n' >"$(zj_data_ini)"
    mkdir -p "$ZJ_TMP/m-$sig"
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/clipboard_manager.py" "$ZJ_TMP/m-$sig" \
        >>"$ZJ_TMP/manager.log" 2>&1 &
    manager_pid=$!
    zj_wait_file "$ZJ_TMP/m-$sig/ready" || zj_fail "the clipboard manager stand-in did not start"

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
    stop_manager

    # The next start offers the run back.
    zj_expect_restored "SIG$sig" "$ZJ_TMP/copied-$sig"
    zj_log "SIG$sig: status 0, data.ini written, clipboard handed over, run restored"
done
zj_log "passed"
