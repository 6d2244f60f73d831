#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A run ended by Reset, killed with -9 before the history's writer committed it (another
# process holds history.sqlite's write lock, so the writer waits in its transaction): at the
# next start the run is in the history once; undo of that Reset (from the restored record)
# takes it out again, and a normal close keeps the run once.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init history_reset_kill "$@"

history=$ZJ_APPDIR/history.sqlite
record=$ZJ_APPDIR/run-record.json

history_query() { zj_history_query "$history" "$1"; }
runs_are() { [[ "$(history_query "SELECT count(*), total(lap_count) FROM run")" == "$1" ]]; }
# The record lists one run the history lacks, of $1 laps, and the list is empty (the Reset
# is in it).
record_holds_unkept() {
    /usr/bin/python3 - "$record" "$1" <<'PY'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        rec = json.load(f)
except (OSError, ValueError):
    sys.exit(1)
unkept = rec.get("unkept", [])
sys.exit(0 if not rec["list"] and len(unkept) == 1 and
         len(unkept[0]["laps"]) == int(sys.argv[2]) else 1)
PY
}

# 1. A first run kept at Reset: the file and its tables are there.
zj_start
zj_key Return
sleep 0.2
zj_key alt+l
zj_key Return
zj_expect_standing "Enter did not stop the first run"
zj_key alt+r
zj_wait_until "$ZJ_BOUND_S" runs_are "1 1.0" || zj_fail "the first run never reached the history"

# 2. Two laps, stopped; the write lock is taken; Reset; killed once the record holds the run.
zj_two_laps
zj_key Return
zj_expect_standing "Enter did not stop the second run"
coproc LOCK {
    exec /usr/bin/python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
db.execute("BEGIN IMMEDIATE")
print("held", flush=True)
sys.stdin.read()
db.execute("ROLLBACK")
' "$history"
}
read -r -t "$ZJ_BOUND_S" held <&"${LOCK[0]}"
[[ ${held:-} == held ]] || zj_fail "the write lock was not taken"
zj_key alt+r
zj_wait_until "$ZJ_BOUND_S" record_holds_unkept 2 ||
    zj_fail "the record never listed the reset run as not in the history"
runs_are "1 1.0" || zj_fail "the run was committed under the lock: $(history_query "SELECT count(*) FROM run")"
kill -9 "$ZJ_PID"
wait "$ZJ_PID" 2>/dev/null
ZJ_PID= ZJ_WID=
exec {LOCK[1]}>&-
wait "$LOCK_PID" 2>/dev/null
zj_log "killed between the Reset and the commit"

# 3. The next start: はい restores the (empty) list with its Reset to undo; the run lands.
zj_launch append
question=$(zj_find_window 'ゾラキ-J') || zj_fail "no restore question"
zj_activate "$question"
zj_key alt+y
ZJ_WID=$(zj_find_window "$ZJ_TITLE") || zj_fail "no main window after the question"
zj_activate "$ZJ_WID"
zj_wait_until "$ZJ_BOUND_S" runs_are "2 3.0" ||
    zj_fail "after the restart the history holds $(history_query "SELECT count(*), total(lap_count) FROM run")"

# 4. Undo of the Reset from before the kill takes its run out again; the close keeps the run
# that goes on (the same laps, so the same single row).
zj_key ctrl+z
zj_wait_until "$ZJ_BOUND_S" runs_are "1 1.0" ||
    zj_fail "undo after the restart left $(history_query "SELECT count(*), total(lap_count) FROM run")"
zj_close_by_wm
zj_expect_clean_exit
runs_are "2 3.0" || zj_fail "after a close the history holds $(history_query "SELECT count(*), total(lap_count) FROM run")"
[[ "$(history_query "SELECT count(*) FROM run WHERE lap_count = 2")" == 1 ]] ||
    zj_fail "the reset run is not there exactly once"
check=$(history_query "PRAGMA integrity_check")
[[ $check == ok ]] || zj_fail "integrity check: $check"
zj_log "passed"
