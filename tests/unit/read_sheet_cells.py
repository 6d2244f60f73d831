#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads a spreadsheet file with a real spreadsheet program and prints its cells as JSON.

Usage: read_sheet_cells.py gnumeric|libreoffice <file> [<LibreOffice input filter>]

gnumeric: ssconvert turns the file into gnumeric's own XML; LibreOffice: soffice --headless
turns it into flat ODF. Either way the program decides what each cell is. Prints the first
sheet as a list of rows, each a list of [type, value]: "number" (a float), "duration"
(seconds; a number shown with [h]), "datetime" (YYYY-MM-DD HH:MM:SS.mmm), "date", "string"
(the text) or "empty". Exits 1 with a message on stderr when the program fails.
"""
import datetime
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

EPOCH = datetime.datetime(1899, 12, 30)


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def serial_text(days):
    moment = EPOCH + datetime.timedelta(days=days)
    moment = moment + datetime.timedelta(microseconds=500)  # to the nearest millisecond
    return moment.strftime("%Y-%m-%d %H:%M:%S.") + f"{moment.microsecond // 1000:03d}"


def classify(number_format):
    if "[h]" in number_format.lower():
        return "duration"
    lowered = number_format.lower()
    if "yy" in lowered and ("h" in lowered or "s" in lowered):
        return "datetime"
    if "yy" in lowered or "dd" in lowered:
        return "date"
    return "number"


def run(command, folder):
    env = dict(os.environ, HOME=folder)
    done = subprocess.run(command, env=env, capture_output=True, timeout=240)
    if done.returncode != 0:
        fail(f"{command[0]} failed: {done.stderr.decode(errors='replace')}")


def gnumeric(path, folder):
    out = os.path.join(folder, "out.gnumeric")
    run(["ssconvert", path, out], folder)
    ns = {"gnm": "http://www.gnumeric.org/v10.dtd"}
    root = ET.fromstring(gzip.open(out).read())
    sheet = root.find("gnm:Sheets/gnm:Sheet", ns)
    regions = []
    for region in sheet.findall("gnm:Styles/gnm:StyleRegion", ns):
        style = region.find("gnm:Style", ns)
        bounds = [int(region.get(k)) for k in ("startRow", "endRow", "startCol", "endCol")]
        regions.append((bounds, style.get("Format", "General")))
    rows = {}
    for cell in sheet.findall("gnm:Cells/gnm:Cell", ns):
        row, col = int(cell.get("Row")), int(cell.get("Col"))
        text = cell.text or ""
        if cell.get("ValueType") == "40":
            number_format = cell.get("ValueFormat")
            if number_format is None:
                number_format = next((f for (r0, r1, c0, c1), f in regions
                                      if r0 <= row <= r1 and c0 <= col <= c1), "General")
            kind = classify(number_format)
            value = float(text)
            if kind == "duration":
                value = round(value * 86400, 3)
            elif kind in ("datetime", "date"):
                value = serial_text(value)
            rows.setdefault(row, {})[col] = [kind, value]
        else:
            rows.setdefault(row, {})[col] = ["string", text]
    return [[rows[r].get(c, ["empty", None]) for c in range(max(rows[r]) + 1)]
            for r in sorted(rows)]


def duration_seconds(text):
    match = re.fullmatch(r"-?PT(\d+)H(\d+)M([\d.]+)S", text)
    if not match:
        fail(f"not a duration: {text}")
    hours, minutes, seconds = match.groups()
    return round(int(hours) * 3600 + int(minutes) * 60 + float(seconds), 3)


def libreoffice(path, folder, infilter):
    command = ["soffice", f"-env:UserInstallation=file://{folder}/profile", "--headless"]
    if infilter:
        command.append(f"--infilter={infilter}")
    run(command + ["--convert-to", "fods", "--outdir", folder, path], folder)
    out = os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".fods")
    ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
          "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
          "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
    office = "{%s}" % ns["office"]
    root = ET.parse(out).getroot()
    table = root.find(".//table:table", ns)
    rows = []
    for row in table.iter("{%s}table-row" % ns["table"]):
        cells = []
        for cell in row.findall("table:table-cell", ns):
            repeat = int(cell.get("{%s}number-columns-repeated" % ns["table"], "1"))
            kind = cell.get(office + "value-type")
            if kind is None:
                if repeat > 1000:
                    break
                entry = ["empty", None]
            elif kind == "float":
                entry = ["number", float(cell.get(office + "value"))]
            elif kind == "time":
                entry = ["duration", duration_seconds(cell.get(office + "time-value"))]
            elif kind == "date":
                value = cell.get(office + "date-value")
                entry = ["datetime" if "T" in value else "date", value.replace("T", " ")]
            else:
                entry = ["string", "".join(cell.find("text:p", ns).itertext())]
            cells.extend([entry] * min(repeat, 100))
        while cells and cells[-1][0] == "empty":
            cells.pop()
        if cells:
            rows.append(cells)
    return rows


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("gnumeric", "libreoffice"):
        fail(__doc__)
    path = os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        if sys.argv[1] == "gnumeric":
            rows = gnumeric(path, folder)
        else:
            rows = libreoffice(path, folder, sys.argv[3] if len(sys.argv) == 4 else "")
    json.dump(rows, sys.stdout)


if __name__ == "__main__":
    main()
