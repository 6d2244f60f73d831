#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop session ends (a logout through the session manager, XSMP): the program saves
# itself and, told to die, ends as a close from the desktop does: status 0, the option
# changed in the session in data.ini, the copied laps handed to the clipboard manager; a run
# in progress keeps its record, which the next start offers and restores.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init session-end "$@"
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || zj_fail "python3-xlib is not installed"
[[ -x "${ZJ_SESSION_MANAGER:-}" ]] || zj_fail "no session manager helper (ZJ_SESSION_MANAGER)"

record=$ZJ_APPDIR/run-record.json
sm_log=$ZJ_TMP/session-manager.log

# The session manager reads its commands from a pipe that the case holds open.
mkfifo "$ZJ_TMP/sm-in"
"$ZJ_SESSION_MANAGER" <"$ZJ_TMP/sm-in" >"$sm_log" 2>&1 &
sm_pid=$!
exec {sm_in}>"$ZJ_TMP/sm-in"
zj_at_exit "exec {sm_in}>&-; kill $sm_pid 2>/dev/null; wait $sm_pid 2>/dev/null"
sm_said() { grep -qx "$1" "$sm_log"; }
zj_wait_until "$ZJ_BOUND_S" grep -q '^SESSION_MANAGER=' "$sm_log" || zj_fail "the session manager did not start"
export SESSION_MANAGER=$(sed -n 's/^SESSION_MANAGER=//p' "$sm_log")

zj_start_clipboard_manager "$ZJ_TMP/manager"

printf '1,1,1,1\r\n' >"$(zj_data_ini)"
zj_start
zj_wait_until "$ZJ_BOUND_S" sm_said registered || zj_fail "the program did not register with the session manager"
zj_option_and_two_laps
zj_expect_counting "Enter did not start the stopwatch"
: >"$ZJ_TMP/empty"
zj_key alt+w
zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copied" || zj_fail "Alt+W put nothing on the clipboard"

echo shutdown >&"$sm_in"
zj_wait_until "$ZJ_BOUND_S" sm_said save-done || zj_fail "the program did not finish saving itself"
# Saved before the session ends, in case the manager kills what remains.
zj_expect_bytes "$(zj_data_ini)" '1,1,0,1\r\n'
zj_program_ended && zj_fail "the program ended on the save request alone"
echo die >&"$sm_in"
zj_wait_until "$ZJ_BOUND_S" zj_program_ended || zj_fail "the program still runs after Die"
wait "$ZJ_PID"
rc=$?
ZJ_PID= ZJ_WID=
zj_log "session manager: $(tr '\n' ' ' <"$sm_log" | sed 's/SESSION_MANAGER=[^ ]* //')"
((rc == 0)) || zj_fail "exit status $rc at the session's end"
zj_expect_bytes "$(zj_data_ini)" '1,1,0,1\r\n'
[[ -e "$ZJ_TMP/manager/answered" ]] || zj_fail "the clipboard was not handed over"
cmp -s "$ZJ_TMP/copied" "$ZJ_TMP/manager/saved" || zj_fail "the manager saved other bytes"
[[ -s "$record" ]] || zj_fail "the run left no record"

# The next session: the run is offered back.
unset SESSION_MANAGER
zj_expect_restored session "$ZJ_TMP/copied"
zj_log "passed"
