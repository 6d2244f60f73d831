#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The history window over the real AT-SPI stack: a run of two laps ended by Reset (the
# writer keeps it), a run of three laps, Ctrl+H, then the 差 column of 現在の計測 against
# 前回の計測 read as a screen reader reads it (history_check.py), and the run's CSV saved
# through CSV保存 and the real dialog and checked against the laps the window lists.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init history-window "$@"
here="$(dirname "${BASH_SOURCE[0]}")"

zj_start_atspi_bus

export TZ=Asia/Tokyo QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
zj_start
# laps <gap seconds...>: Start, a lap after each gap, Stop.
laps() {
    zj_key Return
    local gap
    for gap in "$@"; do
        sleep "$gap"
        zj_key alt+l
    done
    zj_key Return
    zj_expect_standing "Enter did not stop the stopwatch"
}

# The earlier run: two laps, then Reset, which hands it to the history's writer. Its third
# lap is missing, so the run below has nothing to compare its third lap with.
laps 0.9 0.8
zj_key alt+r
history=$ZJ_APPDIR/history.sqlite
one_run_kept() { [[ "$(zj_history_query "$history" "SELECT count(*) FROM run" 2>/dev/null)" == 1 ]]; }
zj_wait_until "$ZJ_BOUND_S" one_run_kept || zj_fail "the run ended by Reset is not in the history"
previous=$(zj_history_query "$history" "SELECT lap_ms FROM lap ORDER BY number" | paste -sd,)
zj_log "前回の計測: laps $previous ms"

laps 0.4 0.7 0.5
zj_key ctrl+h
hist=$(zj_find_window '履歴' 20) || zj_fail "Ctrl+H opened no window titled 履歴"
zj_shot 1-history
/usr/bin/python3 "$here/history_check.py" read "$ZJ_TMP/laps.tsv" 3 "$previous" ||
    zj_fail "the 差 column does not read as the laps against 前回の計測"
sed "s/^/[$ZJ_CASE]   /" "$ZJ_TMP/laps.tsv"

# CSV保存 of the shown run (現在の計測), pressed as a screen reader user would.
/usr/bin/python3 "$here/history_check.py" press CSV保存 || zj_fail "no CSV保存 button"
dlg=$(zj_find_window 'CSV保存' 20) || zj_fail "CSV保存 opened no dialog titled CSV保存"
zj_activate "$dlg"
zj_type rireki
zj_key Return
zj_wait_file "$ZJ_CWD/rireki.csv" || zj_fail "no rireki.csv in the current folder: $(ls -A "$ZJ_CWD")"
/usr/bin/python3 "$here/history_check.py" csv "$ZJ_CWD/rireki.csv" "$ZJ_TMP/laps.tsv" ||
    zj_fail "rireki.csv does not hold the laps the window lists"
zj_shot 2-saved

zj_activate "$hist"
zj_key Escape
zj_close_by_wm
zj_expect_clean_exit
zj_log "passed"
