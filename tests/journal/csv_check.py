#!/usr/bin/env python3
"""Checks what LibreOffice made of the exported CSV (tools/dev csv-check).

Usage: csv_check.py EXPORT.csv CONVERTED.fods

Reads the CSV itself (to know each field and whether it was quoted) and the flat ODF
spreadsheet LibreOffice converted it to with its Russian CSV filter, and checks that every
bare number is a number, the date column holds dates, every quoted field is text with no
formula (the guarded ones keep their text, with or without the apostrophe), and that every
row has the header's fields in the header's order.
"""
import re
import sys
import xml.etree.ElementTree as ET

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def read_csv(path):
    data = open(path, "rb").read()
    assert data.startswith(b"\xef\xbb\xbf"), "no byte order mark"
    s = data[3:].decode("utf-8")
    rows, row, i = [], [], 0
    while i < len(s):
        if s[i] == '"':
            j, text = i + 1, []
            while True:
                if s[j] == '"':
                    if j + 1 < len(s) and s[j + 1] == '"':
                        text.append('"')
                        j += 2
                        continue
                    break
                text.append(s[j])
                j += 1
            row.append(("".join(text), True))
            i = j + 1
        else:
            m = re.compile(r"[^;\r]*").match(s, i)
            row.append((m.group(0), False))
            i = m.end()
        if s.startswith("\r\n", i):
            rows.append(row)
            row = []
            i += 2
        elif s[i] == ";":
            i += 1
        else:
            raise ValueError("unexpected %r at %d" % (s[i], i))
    return rows


def cell_text(cell):
    def walk(node):
        out = [node.text or ""]
        for child in node:
            if child.tag == q("text", "s"):
                out.append(" " * int(child.get(q("text", "c"), "1")))
            elif child.tag == q("text", "tab"):
                out.append("\t")
            elif child.tag == q("text", "line-break"):
                out.append("\n")
            else:
                out.append(walk(child))
            out.append(child.tail or "")
        return "".join(out)

    return "\n".join(walk(p) for p in cell.findall(q("text", "p")))


def read_sheet(path):
    table = ET.parse(path).getroot().find(".//" + q("table", "table"))
    rows = []
    for r in table.iter(q("table", "table-row")):
        cells = []
        for c in r:
            if c.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
                continue
            n = int(c.get(q("table", "number-columns-repeated"), "1"))
            cells.extend([c] * n)
        # Trailing empty cells are only the sheet's width.
        while cells and cells[-1].get(q("office", "value-type")) is None and not cell_text(cells[-1]):
            cells.pop()
        if cells:
            rows.append(cells)
    return rows


def main(csv_path, fods_path):
    csv = read_csv(csv_path)
    sheet = read_sheet(fods_path)
    failures = []

    def fail(msg):
        failures.append(msg)

    header = [t for t, _ in csv[0]]
    if len(sheet) != len(csv):
        fail("%d rows in the sheet, %d in the file" % (len(sheet), len(csv)))
    date_column = header.index("Дата и время (местное)")
    counts = {"float": 0, "date": 0, "string": 0, "guarded": 0}
    for r, (fields, cells) in enumerate(zip(csv, sheet)):
        if len(fields) != len(header):
            fail("row %d: %d fields in the file, %d in the header" % (r, len(fields), len(header)))
        if len(cells) > len(header):
            fail("row %d: %d cells, more than the header's %d" % (r, len(cells), len(header)))
        for c, (text, quoted) in enumerate(fields):
            cell = cells[c] if c < len(cells) else None
            kind = cell.get(q("office", "value-type")) if cell is not None else None
            where = "row %d, column %d (%s)" % (r, c, header[c])
            if cell is not None and cell.get(q("table", "formula")):
                fail("%s: a formula %r" % (where, cell.get(q("table", "formula"))))
            if not quoted and text:
                want = "date" if c == date_column and r > 0 else "float"
                if kind != want:
                    fail("%s: %r is %s, not %s" % (where, text, kind, want))
                elif want == "float":
                    value = float(cell.get(q("office", "value")))
                    if abs(value - float(text.replace(",", "."))) > 1e-9:
                        fail("%s: %r read as %r" % (where, text, value))
                else:
                    d, t = text.split(" ")
                    dd, mm, yyyy = d.split(".")
                    iso = "%s-%s-%sT%s" % (yyyy, mm, dd, t)
                    if cell.get(q("office", "date-value")) != iso:
                        fail("%s: %r read as %r" % (where, text, cell.get(q("office", "date-value"))))
                counts[want] += 1
            elif quoted and text:
                shown = cell_text(cell) if cell is not None else ""
                expected = text.replace("\r\n", "\n")
                guarded = expected.startswith("'")
                ok = shown == expected or (guarded and shown == expected[1:])
                if kind != "string" or not ok:
                    fail("%s: %r shown as %s %r" % (where, text, kind, shown))
                counts["string"] += 1
                counts["guarded"] += guarded
    if counts["guarded"] == 0 or counts["date"] == 0:
        fail("the fixture has no guarded text or no dates: %r" % counts)
    for f in failures:
        print("FAIL:", f)
    print("%d rows, %d columns; numbers %d, dates %d, texts %d (guarded %d)"
          % (len(csv), len(header), counts["float"], counts["date"], counts["string"],
             counts["guarded"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
