#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads a lap table CSV file with Python's csv module and prints what it holds as JSON.

Usage: read_lap_csv.py <file>   (or import it and call read(path))

Checks what a spreadsheet relies on (ASCII, no BOM, CR LF after every line, the header, seven
fields per row) and reads every time twice: the HH:MM:SS.mmm texts and the millisecond
fields must agree, and marked_local must be marked_at in the local time zone (TZ). Prints one object per row: lap, split_ms, lap_ms, and marked_at as
milliseconds since the epoch with the offset in seconds (null when the field is empty).
Exits 1 with a message on stderr at the first fault.
"""
import csv
import datetime
import io
import json
import re
import sys

HEADER = ["lap", "split", "lap_time", "split_ms", "lap_ms", "marked_at", "marked_local"]
TIME_RE = re.compile(r"^(\d{2,}):([0-5]\d):([0-5]\d)\.(\d{3})$")


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def text_ms(text):
    match = TIME_RE.match(text)
    if not match:
        fail(f"not HH:MM:SS.mmm: {text!r}")
    hours, minutes, seconds, millis = (int(g) for g in match.groups())
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis


def read(path):
    """The rows of the file as dictionaries (see above); exits 1 at the first fault."""
    data = open(path, "rb").read()
    if data.startswith(b"\xef\xbb\xbf"):
        fail("the file starts with a BOM")
    if any(byte > 0x7F for byte in data):
        fail("the file holds bytes outside ASCII")
    lines = data.count(b"\r\n")
    if not data.endswith(b"\r\n") or data.count(b"\n") != lines or data.count(b"\r") != lines:
        fail("a line does not end in CR LF")
    rows = list(csv.reader(io.StringIO(data.decode("ascii"), newline=""), strict=True))
    if not rows or rows[0] != HEADER:
        fail(f"header is {rows[:1]}")
    out = []
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(HEADER):
            fail(f"line {number} has {len(row)} fields")
        lap, split, lap_time, split_ms, lap_ms, marked_at, marked_local = row
        if text_ms(split) != int(split_ms) or text_ms(lap_time) != int(lap_ms):
            fail(f"line {number}: the texts and the milliseconds differ: {row}")
        entry = {"lap": int(lap), "split_ms": int(split_ms), "lap_ms": int(lap_ms),
                 "marked_at_ms": None, "offset_s": None}
        if marked_at:
            if not re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$", marked_at):
                fail(f"line {number}: marked_at is {marked_at!r}")
            moment = datetime.datetime.fromisoformat(marked_at)
            entry["marked_at_ms"] = round(moment.timestamp() * 1000)
            entry["offset_s"] = int(moment.utcoffset().total_seconds())
            # The same moment in this process's local time zone (TZ).
            local = moment.astimezone().strftime("%Y-%m-%d %H:%M:%S.") + f"{moment.microsecond // 1000:03d}"
            if marked_local != local:
                fail(f"line {number}: marked_local is {marked_local!r}, not {local!r}")
        elif marked_local:
            fail(f"line {number}: marked_local {marked_local!r} without marked_at")
        out.append(entry)
    return out


def main():
    json.dump(read(sys.argv[1]), sys.stdout)


if __name__ == "__main__":
    main()
