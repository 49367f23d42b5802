#!/usr/bin/env python3
"""The workbooks of the other-format open benchmarks: ROWS rows x 10 columns
(a text from a pool of 100, repeated, so the formats share their strings;
six numbers; a date; a unique text; a formula with its cached value in the
last column, 10 % of the cells). Written as Gnumeric XML and converted by
Gnumeric's ssconvert into OUT.xls, OUT.xlsx and OUT.ods; OUT.xlsb is written
here, record by record, from the same values.

usage: make_other_bench.py OUT_STEM ROWS"""
import os, struct, subprocess, sys, tempfile, zipfile

stem, rows = sys.argv[1], int(sys.argv[2])

def value(r, c):
    if c == 0: return "group %d" % (r % 100)
    if 1 <= c <= 6: return r * 0.5 + c
    if c == 7: return 40000 + r % 5000
    if c == 8: return "row %d" % r
    return (r * 0.5 + 1) * 2  # =B{r}*2

with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "bench.gnumeric")
    with open(src, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">'
                '<gnm:SheetNameIndex><gnm:SheetName gnm:Cols="16384" gnm:Rows="1048576">Data</gnm:SheetName>'
                '</gnm:SheetNameIndex><gnm:Sheets><gnm:Sheet><gnm:Name>Data</gnm:Name><gnm:MaxCol>-1</gnm:MaxCol>'
                '<gnm:MaxRow>-1</gnm:MaxRow><gnm:Styles><gnm:StyleRegion startCol="7" startRow="0" endCol="7" '
                f'endRow="{rows - 1}"><gnm:Style Format="yyyy-mm-dd"/></gnm:StyleRegion></gnm:Styles><gnm:Cells>')
        for r in range(rows):
            for c in range(10):
                if c == 9:
                    f.write(f'<gnm:Cell Row="{r}" Col="9">=B{r + 1}*2</gnm:Cell>')
                else:
                    v = value(r, c)
                    kind = 60 if isinstance(v, str) else 40
                    f.write(f'<gnm:Cell Row="{r}" Col="{c}" ValueType="{kind}">{v}</gnm:Cell>')
        f.write('</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>\n')
    for ext in ("xls", "xlsx", "ods"):
        subprocess.run(["ssconvert", "--recalc", src, f"{stem}.{ext}"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def rec(kind, data=b""):
    out = bytearray()
    for v in (kind, len(data)):
        while True:
            b = v & 0x7F; v >>= 7
            out.append(b | (0x80 if v else 0))
            if not v: break
    return bytes(out) + data

def wide(text):
    units = text.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units

strings, index = [], {}
def isst(text):
    if text not in index:
        index[text] = len(strings); strings.append(text)
    return index[text]

sheet = bytearray(rec(129))
for r in range(rows):
    sheet += rec(0, struct.pack("<IIHBBB", r, 0, 0x140, 0, 0, 0))
    for c in range(10):
        v = value(r, c)
        if isinstance(v, str):
            sheet += rec(7, struct.pack("<III", c, 0, isst(v)))
        elif c == 9:
            rgce = bytes([0x24]) + struct.pack("<IH", r, 0xC001) + bytes([0x1E]) + struct.pack("<H", 2) + bytes([0x05])
            sheet += rec(9, struct.pack("<IIdH", c, 0, v, 0) + struct.pack("<I", len(rgce)) + rgce + struct.pack("<I", 0))
        else:
            sheet += rec(5, struct.pack("<IId", c, 1 if c == 7 else 0, v))
sheet += rec(130)
sst = rec(159, struct.pack("<II", rows * 3, len(strings))) + b"".join(rec(19, b"\0" + wide(s)) for s in strings) + rec(160)
styles = (rec(615, struct.pack("<I", 1)) + rec(44, struct.pack("<H", 164) + wide("yyyy-mm-dd")) + rec(616) +
          rec(617, struct.pack("<I", 2)) + rec(47, struct.pack("<HH", 0xFFFF, 0) + bytes(12)) +
          rec(47, struct.pack("<HH", 0xFFFF, 164) + bytes(12)) + rec(618))
workbook = rec(131) + rec(153, struct.pack("<II", 0, 0) + wide("")) + rec(143) + \
    rec(156, struct.pack("<II", 0, 1) + wide("rId1") + wide("Data")) + rec(144) + rec(132)
rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.bin"/>'
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.bin"/>'
        '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.bin"/>'
        '</Relationships>')
with zipfile.ZipFile(f"{stem}.xlsb", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.bin", workbook)
    z.writestr("xl/_rels/workbook.bin.rels", rels)
    z.writestr("xl/worksheets/sheet1.bin", bytes(sheet))
    z.writestr("xl/sharedStrings.bin", sst)
    z.writestr("xl/styles.bin", styles)
