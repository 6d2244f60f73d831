#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the CSV file that "CSVで保存..." wrote against what the run did.

Usage: lap_table_check.py <csv> <copy-all text> <key times> <UTC offset in seconds>

The CSV is read with Python's csv module (tests/unit/read_lap_csv.py). Its rows must be the
entries of the copy-all text, in order, with the same split and lap times in milliseconds.
<key times> holds one line "before after" per lap: the wall-clock milliseconds between
which its key reached the X server. marked_at must lie between them (50 ms earlier for the
clocks' rounding, 500 ms later for a loaded machine's delivery), at the given UTC offset,
and the gaps between two marks must be the gaps between their splits (both come from the
one tick of each mark).
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "unit"))
import read_lap_csv  # noqa: E402

ENTRY_RE = re.compile(r"^(\d+) \| Split (\d{2,}):(\d\d)'(\d\d)\"(\d{3}) \| Lap (\d{2,}):(\d\d)'(\d\d)\"(\d{3})$")


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def ms(h, m, s, f):
    return ((int(h) * 60 + int(m)) * 60 + int(s)) * 1000 + int(f)


def main():
    csv_path, copy_path, keys_path, offset = sys.argv[1:5]
    rows = read_lap_csv.read(csv_path)
    entries = open(copy_path, "rb").read().decode("ascii").split("\r\n")
    if entries[-1] != "":
        fail("the copy-all text does not end in CR LF")
    entries = entries[:-1]
    keys = [tuple(int(v) for v in line.split()) for line in open(keys_path) if line.strip()]
    if not (len(rows) == len(entries) == len(keys)):
        fail(f"{len(rows)} rows, {len(entries)} entries, {len(keys)} keys")
    for row, entry, (before, after) in zip(rows, entries, keys):
        match = ENTRY_RE.match(entry)
        if not match:
            fail(f"entry '{entry}'")
        g = match.groups()
        want = (int(g[0]), ms(*g[1:5]), ms(*g[5:9]))
        got = (row["lap"], row["split_ms"], row["lap_ms"])
        if got != want:
            fail(f"row {got} for the entry '{entry}'")
        if row["offset_s"] != int(offset):
            fail(f"lap {row['lap']}: marked at offset {row['offset_s']} s, not {offset} s")
        at = row["marked_at_ms"]
        if not before - 50 <= at <= after + 500:
            fail(f"lap {row['lap']}: marked at {at}, the key went between {before} and {after}")
        print(f"lap {row['lap']}: split {row['split_ms']} ms, lap {row['lap_ms']} ms, "
              f"marked {at - before} ms after the key was sent")
    for a, b in zip(rows, rows[1:]):
        mark_gap = b["marked_at_ms"] - a["marked_at_ms"]
        split_gap = b["split_ms"] - a["split_ms"]
        # Each mark reads the wall clock and the tick once, in whole milliseconds.
        if abs(mark_gap - split_gap) > 3:
            fail(f"laps {a['lap']} to {b['lap']}: marks {mark_gap} ms apart, splits {split_gap} ms")


if __name__ == "__main__":
    main()
