#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Five laps, then the list's context menu by the Menu key: "CSVで保存..." through the real
# save dialog (the file read back with Python's csv module and checked against the entries
# and the times the keys were sent), and "表計算用にコピー" read back with xclip. Neither
# moves the selection. The program runs in Tokyo time, so marked_at carries +09:00.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
zj_e2e_init lap_table "$@"
check="$(dirname "${BASH_SOURCE[0]}")/lap_table_check.py"

export TZ=Asia/Tokyo
zj_start

# Uneven gaps, so that the fastest and the slowest lap are clear.
gaps=(0.3 0.7 0.2 0.5 0.4)
zj_key Return
: >"$ZJ_TMP/keys"
for gap in "${gaps[@]}"; do
    sleep "$gap"
    zj_key_timed alt+l
    echo "$ZJ_KEY_BEFORE_MS $ZJ_KEY_AFTER_MS" >>"$ZJ_TMP/keys"
done
zj_key Return
zj_expect_standing "Enter did not stop the stopwatch"
zj_shot 1-marked

# A popup of the program is open: a second visible window of its class.
zj_popup_open() { (($(xdotool search --onlyvisible --classname '^zoraki-j$' 2>/dev/null | wc -l) > 1)); }
zj_popup_closed() { ! zj_popup_open; }
# zj_menu <entry>: focus to the list (Alt+K), the Menu key, then the entry's Down presses.
zj_menu() {
    zj_activate "$ZJ_WID"
    zj_key alt+k
    zj_key Menu
    zj_wait_until "$ZJ_BOUND_S" zj_popup_open || zj_fail "the Menu key opened no menu"
    zj_shot "menu-$1"
    local i
    for ((i = 0; i < $1; i++)); do zj_key Down; done
    zj_key Return
}

zj_menu 1
dlg=$(zj_find_window 'CSV保存' 10) || zj_fail "CSVで保存... opened no dialog titled CSV保存"
zj_activate "$dlg"
zj_type kiroku
zj_key Return
zj_wait_file "$ZJ_CWD/kiroku.csv" || zj_fail "no kiroku.csv in the current folder: $(ls -A "$ZJ_CWD")"
[[ ! -e "$ZJ_CWD/kiroku" ]] || zj_fail "a file without extension was written too"
zj_dialog_gone() { ! zj_find_window 'CSV保存' 0 >/dev/null; }
zj_wait_until "$ZJ_BOUND_S" zj_dialog_gone || zj_fail "the save dialog is still open"
zj_log "kiroku.csv: $(wc -c <"$ZJ_CWD/kiroku.csv") bytes"
head -c 2000 "$ZJ_CWD/kiroku.csv" | tr -d '\r' | sed "s/^/[$ZJ_CASE]   /"

# The selection stayed on the last lap: copy one (Alt+C) copies entry 5.
: >"$ZJ_TMP/empty"
zj_activate "$ZJ_WID"
zj_key alt+c
zj_clip_changed "$ZJ_TMP/empty" "$ZJ_TMP/copy-one" || zj_fail "Alt+C put nothing on the clipboard"
grep -q '^5 | Split ' "$ZJ_TMP/copy-one" || zj_fail "the selection moved: Alt+C copied '$(cat "$ZJ_TMP/copy-one")'"

# The same table as a workbook, through the real dialog; gnumeric reads its cells.
zj_menu 2
dlg=$(zj_find_window '表計算ファイル保存' 10) || zj_fail "表計算ファイルで保存... opened no dialog"
zj_activate "$dlg"
zj_type kiroku
zj_key Return
zj_wait_file "$ZJ_CWD/kiroku.xlsx" || zj_fail "no kiroku.xlsx in the current folder: $(ls -A "$ZJ_CWD")"
zj_book_dialog_gone() { ! zj_find_window '表計算ファイル保存' 0 >/dev/null; }
zj_wait_until "$ZJ_BOUND_S" zj_book_dialog_gone || zj_fail "the workbook dialog is still open"
python3 "$(dirname "${BASH_SOURCE[0]}")/../unit/read_sheet_cells.py" gnumeric "$ZJ_CWD/kiroku.xlsx" >"$ZJ_TMP/book.json" ||
    zj_fail "gnumeric could not read kiroku.xlsx"
python3 - "$ZJ_TMP/book.json" "$ZJ_CWD/kiroku.csv" <<'PY' || zj_fail "kiroku.xlsx does not hold the CSV's table as typed cells"
import csv, json, sys
book = json.load(open(sys.argv[1]))
rows = list(csv.reader(open(sys.argv[2], newline="")))
assert [c[1] for c in book[0]] == rows[0][:5] + ["marked_local"], book[0]
assert len(book) == len(rows), (len(book), len(rows))
for cells, row in zip(book[1:], rows[1:]):
    kinds = [c[0] for c in cells]
    assert kinds == ["number", "duration", "duration", "number", "number", "datetime"], kinds
    assert cells[0][1] == int(row[0]) and cells[3][1] == int(row[3]) and cells[4][1] == int(row[4])
    assert round(cells[1][1] * 1000) == int(row[3]) and round(cells[2][1] * 1000) == int(row[4])
    assert cells[5][1] == row[6], (cells[5], row[6])
PY
zj_log "kiroku.xlsx: $(wc -c <"$ZJ_CWD/kiroku.xlsx") bytes, its cells typed as gnumeric reads them"

zj_menu 3
zj_clip_changed "$ZJ_TMP/copy-one" "$ZJ_TMP/sheet" || zj_fail "表計算用にコピー put nothing on the clipboard"
zj_wait_until "$ZJ_BOUND_S" zj_popup_closed || zj_fail "the menu is still open"
tr ',' '\t' <"$ZJ_CWD/kiroku.csv" >"$ZJ_TMP/want-sheet"
cmp -s "$ZJ_TMP/want-sheet" "$ZJ_TMP/sheet" ||
    zj_fail "the copied table is not the CSV with tabs: $(od -c "$ZJ_TMP/sheet" | head -8)"
zj_log "表計算用にコピー: the CSV's bytes with tabs, $(wc -c <"$ZJ_TMP/sheet") bytes"

# The entries, to check the file's numbers against (copy all walks the list: last).
zj_key alt+w
zj_clip_changed "$ZJ_TMP/sheet" "$ZJ_TMP/copy-all" || zj_fail "Alt+W put nothing on the clipboard"
python3 "$check" "$ZJ_CWD/kiroku.csv" "$ZJ_TMP/copy-all" "$ZJ_TMP/keys" 32400 ||
    zj_fail "kiroku.csv does not hold the run"
zj_shot 2-done

zj_close_by_wm
zj_expect_clean_exit
zj_log "passed"
