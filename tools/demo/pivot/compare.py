"""Compares what the pivot demo copied or printed with psql's output (tab-separated, empty for NULL).

  compare.py cube COPY PSQL             the copy holds psql's GROUP BY CUBE, rows by the first field
  compare.py cube-transposed COPY PSQL  the same with the axes swapped
  compare.py order desc|asc COPY PSQL   the lines stand in the order of the row totals
  compare.py three THREE COPY           three copied cells are the first column of COPY's first lines
  compare.py pdf TEXT PSQL              every psql number shows in the text as the grid formats it
"""
import sys


def psql(path):
    cells = {}
    for line in open(path, encoding="utf-8").read().splitlines():
        row, col, value = line.split("\t")
        cells[(row or None, col or None)] = float(value)
    return cells


def lines(path):
    return open(path, encoding="utf-8", newline="").read().split("\r\n")


def number(text):
    # Copied values are texts in the desktop's number format: a decimal comma.
    return float(text.replace(",", "."))


def copied(path):
    """The pivot's cells keyed by (row label, column label); None for a total."""
    rows = [line.split("\t") for line in lines(path)]
    columns = [c or None for c in rows[1][1:]]
    cells = {}
    for row in rows[2:]:
        for col, value in zip(columns, row[1:]):
            if value:
                cells[(row[0] or None, col)] = number(value)
    return cells


def same(ours, theirs):
    if set(ours) != set(theirs):
        sys.exit(f"cells differ: {sorted(set(ours) ^ set(theirs), key=str)}")
    for key, value in theirs.items():
        if abs(ours[key] - value) > 1e-6 * max(1.0, abs(value)):
            sys.exit(f"{key}: copied {ours[key]}, psql {value}")


def main(mode, *args):
    if mode == "cube":
        same(copied(args[0]), psql(args[1]))
    elif mode == "cube-transposed":
        same({(c, r): v for (r, c), v in copied(args[0]).items()}, psql(args[1]))
    elif mode == "order":
        order, copy, sums = args
        labels = [row.split("\t")[0] for row in lines(copy)[2:] if row.split("\t")[0]]
        totals = {r: v for (r, c), v in psql(sums).items() if r is not None and c is None}
        expected = sorted(totals, key=lambda r: totals[r], reverse=order == "desc")
        if labels != expected:
            sys.exit(f"lines {labels}, psql {expected}")
    elif mode == "three":
        three, copy = args
        got = [number(v) if v else None for v in lines(three)]
        rows = [row.split("\t") for row in lines(copy)[2:5]]
        want = [number(row[1]) if row[1] else None for row in rows]
        if got != want:
            sys.exit(f"copied {got}, expected {want}")
    elif mode == "pdf":
        text = open(args[0], encoding="utf-8").read()
        for value in psql(args[1]).values():
            shown = f"{value:,.2f}".replace(",", "\u00a0").replace(".", ",")
            if shown not in text and shown.replace("\u00a0", " ") not in text:
                sys.exit(f"{shown} not in the PDF")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(*sys.argv[1:])
