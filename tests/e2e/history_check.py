#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The history window's side of tests/e2e/history_window.sh.

  history_check.py read OUT ROWS PREV      the 履歴 window's lap table over AT-SPI, once it
                                           lists ROWS laps: every row's 差 checked against
                                           its ラップ and PREV, the lap ms of the run compared
                                           with (comma-separated, by number; a lap past its
                                           end has a blank 差); written to OUT as number,
                                           lap ms, 差
  history_check.py press NAME              presses the history window's button NAME
  history_check.py csv FILE TSV            the saved CSV against what read wrote
"""

import csv
import re
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_client import fail, find_app, wait_for, walk  # noqa: E402

MINUS = "\u2212"


def history_frame():
    app = find_app()
    for j in range(app.get_child_count() if app is not None else 0):
        frame = app.get_child_at_index(j)
        if frame is not None and frame.get_name() == "履歴":
            return frame
    return None


def ms_of(text):
    m = re.fullmatch(r"(\d{2,}):(\d{2})'(\d{2})\"(\d{3})", text)
    if not m:
        fail(f"not a time text: {text!r}")
    h, mi, s, ms = map(int, m.groups())
    return ((h * 60 + mi) * 60 + s) * 1000 + ms


def difference_text(ms):
    """The window's 差: sign, time text, and 遅 or 速 (none when equal)."""
    if ms > 0:
        return f"+{fmt(ms)} 遅"
    if ms < 0:
        return f"{MINUS}{fmt(-ms)} 速"
    return f"\u00b1{fmt(0)}"


def read(out, want_rows, previous):
    frame = wait_for("the 履歴 window on the accessibility bus", history_frame, 20)
    table = wait_for("the table named ラップ",
                     lambda: next((n for n in walk(frame, max_depth=14) if n.get_name() == "ラップ"
                                   and n.get_role() == Atspi.Role.TABLE), None), 10)
    headers = [Atspi.Table.get_column_header(table, c).get_name()
               for c in range(Atspi.Table.get_n_columns(table))]
    if headers != ["番号", "スプリット", "ラップ", "差"]:
        fail(f"the lap table's headers read {headers}")
    rows = wait_for(f"{want_rows} laps in the table",
                    lambda: Atspi.Table.get_n_rows(table) == want_rows and want_rows, 10)
    lines = []
    for r in range(rows):
        cells = [Atspi.Table.get_accessible_at(table, r, c).get_name() for c in range(4)]
        lap_ms = ms_of(cells[2])
        want = difference_text(lap_ms - previous[r]) if r < len(previous) else ""
        if cells[3] != want:
            fail(f"row {r + 1}: 差 reads {cells[3]!r}, want {want!r} (lap {cells[2]})")
        if int(cells[0]) != r + 1:
            fail(f"row {r + 1}: 番号 reads {cells[0]!r}")
        # Each cell names its column, as Orca speaks it.
        cell = Atspi.Table.get_accessible_at(table, r, 3)
        header = Atspi.TableCell.get_column_header_cells(cell) if "TableCell" in \
            cell.get_interfaces() else [Atspi.Table.get_column_header(table, 3)]
        if not header or header[0].get_name() != "差":
            fail(f"row {r + 1}: the 差 cell has no header 差")
        lines.append(f"{cells[0]}\t{lap_ms}\t{cells[3]}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def fmt(ms):
    s = ms // 1000
    return f"{s // 3600:02d}:{s // 60 % 60:02d}'{s % 60:02d}\"{ms % 1000:03d}"


def press(name):
    frame = wait_for("the 履歴 window on the accessibility bus", history_frame, 20)
    button = next((n for n in walk(frame, max_depth=14) if n.get_name() == name
                   and n.get_role() == Atspi.Role.PUSH_BUTTON), None)
    if button is None:
        fail(f"no button {name}")
    Atspi.Action.do_action(button, 0)


def check_csv(path, tsv):
    rows = list(csv.reader(open(path, newline="")))
    if rows[0] != ["lap", "split", "lap_time", "split_ms", "lap_ms", "marked_at",
                   "marked_local"]:
        fail(f"header {rows[0]}")
    listed = [line.split("\t") for line in open(tsv).read().splitlines()]
    got = [(r[0], r[4]) for r in rows[1:]]
    want = [(n, ms) for n, ms, _ in listed]
    if got != want:
        fail(f"CSV laps {got}, the window lists {want}")
    for r in rows[1:]:
        if not r[5].endswith("+09:00"):
            fail(f"marked_at {r[5]!r} is not at +09:00")
    print(f"[history] CSV: {len(rows) - 1} laps as the window lists them", flush=True)


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "read":
        read(sys.argv[2], int(sys.argv[3]), [int(ms) for ms in sys.argv[4].split(",") if ms])
    elif command == "press":
        press(sys.argv[2])
    elif command == "csv":
        check_csv(sys.argv[2], sys.argv[3])
    else:
        fail(f"unknown command {command}")
