"""Reads the grid's exports in DIR, each with its format's own reader, and prints every cell that
differs from the grid (DIR/expected.json: the grid's display texts, title row first, and the typed
values a spreadsheet should hold). Prints nothing when every format equals the grid."""
import csv
import datetime
import html.parser
import json
import os
import re
import subprocess
import sys
from decimal import Decimal

import openpyxl

folder = sys.argv[1]
expected = json.load(open(os.path.join(folder, "expected.json"), encoding="utf-8"))
texts, typed = expected["text"], expected["typed"]
problems = []


def path(name):
    return os.path.join(folder, name)


def check(fmt, got, want):
    if len(got) != len(want):
        problems.append(f"{fmt}: {len(got)} rows instead of {len(want)}: {got!r}")
    for r, (g, w) in enumerate(zip(got, want)):
        if g != w:
            problems.append(f"{fmt}, row {r}: {g!r} instead of {w!r}")


def ansi(rows):
    return [[c.encode("cp1251", "replace").decode("cp1251") for c in row] for row in rows]


def soffice(source, target, *infilter):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + path("profile"), "--headless", *infilter,
                    "--convert-to", target, source, "--outdir", folder],
                   cwd=folder, check=True, capture_output=True)


def tab_rows(text):
    return [line.split("\t") for line in text.split("\r\n")]


def line_breaks(text):
    return re.sub(r"\r\n?", "\n", text)


# Nothing is quoted in the tab formats: a TAB or CR LF inside a value goes out as it is and so splits
# the value into further cells or lines; a lone LF stays inside its cell.
as_tab_text = tab_rows("\r\n".join("\t".join(row) for row in texts))
check("text", tab_rows(open(path("grid.txt"), "rb").read().decode("cp1251")), ansi(as_tab_text))
check("unicode text", tab_rows(open(path("grid-utf16.txt"), "rb").read().decode("utf-16-le")), as_tab_text)
with open(path("grid.csv"), encoding="cp1251", newline="") as f:
    check("csv", list(csv.reader(f, delimiter=";")), ansi(texts))
with open(path("grid-utf8.csv"), encoding="utf-8", newline="") as f:
    check("csv utf-8", list(csv.reader(f, delimiter=";")), texts)


class Table(html.parser.HTMLParser):
    """The cells of the HTML tables, a <br> as a line break, other white space as in a browser."""

    def __init__(self):
        super().__init__()
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\0"

    def handle_endtag(self, tag):
        if tag == "td":
            text = re.sub(r"\s+", " ", self.cell).strip()
            # An empty paragraph is written as a lone <br>.
            self.rows[-1].append("" if text == "\0" else re.sub(r" ?\0 ?", "\n", text))
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


soffice("grid.rtf", "html")
table = Table()
table.feed(open(path("grid.html"), encoding="utf-8").read())
# Every line break of a value is one RTF line break; the HTML shows a TAB as any other white space.
check("rtf", table.rows, [[re.sub(r"[ \t]+", " ", line_breaks(c)) for c in row] for row in texts])


def spreadsheet_value(v):
    """A cell as the expected typed values spell it."""
    if v is None or v == "":
        return ""
    if isinstance(v, bool):
        return "S:" + str(v)
    if isinstance(v, (int, float)):
        return "N:" + str(Decimal(repr(v)).normalize())
    if isinstance(v, datetime.datetime):
        v += datetime.timedelta(microseconds=500)
        return "D:" + v.strftime("%Y-%m-%dT%H:%M:%S.") + f"{v.microsecond // 1000:03d}"
    return "S:" + str(v)


def canonical(value, text):
    """A spreadsheet keeps 15 digits of a number: a longer one is expected as the grid's text."""
    if not value.startswith("N:"):
        # An XML reader ends every line with LF, as a spreadsheet's cell does.
        return line_breaks(value)
    number = Decimal(value[2:])
    if len(number.normalize().as_tuple().digits) > 15:
        return "S:" + text
    return "N:" + str(number.normalize())


soffice("grid.xml", "xlsx", "--infilter=MS Excel 2003 XML")
sheet = openpyxl.load_workbook(path("grid.xlsx")).active
rows = [[c.value for c in row] for row in sheet.iter_rows()]
check("xml spreadsheet titles", [["" if v is None else str(v) for v in rows[0]]] if rows else [], texts[:1])
check("xml spreadsheet", [[spreadsheet_value(v) for v in row] for row in rows[1:]],
      [[canonical(v, t) for v, t in zip(row, text_row)] for row, text_row in zip(typed, texts[1:])])

print("\n".join(problems), end="")
