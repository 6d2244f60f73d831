#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The history window over the real AT-SPI stack: a history file seeded with an earlier run
# of two 10 s laps, three quick laps, Ctrl+H, then the 差 column of 現在の計測 read as a screen
# reader reads it (history_check.py), and the run's CSV saved through CSV保存 and the real
# dialog and checked against the laps the window lists.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init history-window "$@"
here="$(dirname "${BASH_SOURCE[0]}")"

launcher=/usr/libexec/at-spi-bus-launcher
[[ -x $launcher ]] || zj_fail "$launcher is missing (at-spi2-core)"
unset AT_SPI_BUS_ADDRESS
"$launcher" --launch-immediately >"$ZJ_TMP/at-spi.log" 2>&1 &
a11y_pid=$!
zj_at_exit 'kill "$a11y_pid" 2>/dev/null; wait "$a11y_pid" 2>/dev/null'
/usr/bin/python3 "$here/atspi_client.py" enable || zj_fail "no accessibility bus"

# The earlier run, as the program's writer keeps it: schema version 1, two 10 s laps, so
# that the third lap of the run below has nothing to compare with. (Where runs are kept at
# Reset, a first run and its Reset can take the place of the seed: pass its laps as
# previous below.)
/usr/bin/python3 "$here/history_check.py" seed "$ZJ_APPDIR/history.sqlite" 2 10000 ||
    zj_fail "could not seed the history file"
previous=10000,10000

export TZ=Asia/Tokyo QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
zj_start
zj_key Return
for gap in 0.4 0.7 0.5; do
    sleep "$gap"
    zj_key alt+l
done
zj_key Return
zj_expect_standing "Enter did not stop the stopwatch"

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
