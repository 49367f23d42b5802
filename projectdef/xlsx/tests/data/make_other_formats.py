#!/usr/bin/env python3
"""Writes the source workbook of the xls, xlsb and ods fixtures as Gnumeric
XML, converts it with Gnumeric's ssconvert (Debian package gnumeric) into
other.xls and other.ods (and the 1904 variants), writes other.xlsb with the
npm package xlsx from the xlsx copy, and converts every fixture back to CSV
with ssconvert: <fixture>.<sheet>.csv are the expected sheet texts.

Run from this folder: python3 make_other_formats.py NODE_MODULES_DIR
(NODE_MODULES_DIR holds the npm package xlsx). Neither tool is needed to
build or test; the outputs are committed."""
import os, struct, subprocess, sys, tempfile, zipfile
from xml.sax.saxutils import escape

node_modules = sys.argv[1] if len(sys.argv) > 1 else None

def cell(row, col, value, vtype):
    return f'<gnm:Cell Row="{row}" Col="{col}" ValueType="{vtype}">{escape(value)}</gnm:Cell>'

def formula(row, col, text):
    return f'<gnm:Cell Row="{row}" Col="{col}">{escape(text)}</gnm:Cell>'

def style(r0, c0, r1, c1, fmt):
    return (f'<gnm:StyleRegion startCol="{c0}" startRow="{r0}" endCol="{c1}" endRow="{r1}">'
            f'<gnm:Style Format="{escape(fmt, {chr(34): "&quot;"})}"/></gnm:StyleRegion>')

def data_sheet(date1904):
    cells, styles = [], []
    # Row 0: headers; row 1..: values. Column D is left empty, row 5 too.
    heads = ["label", "number", "when", "", "more"]
    for c, h in enumerate(heads):
        if h: cells.append(cell(0, c, h, 60))
    cells.append(cell(1, 0, "Grüße, \"quoted\"", 60))
    cells.append(cell(1, 1, "0.1", 40))
    # 2024-01-15 as a serial of each date system
    base = 45306 if not date1904 else 45306 - 1462
    cells.append(cell(1, 2, str(base), 40))
    cells.append(cell(1, 4, "TRUE", 20))
    cells.append(cell(2, 0, "日本語", 60))
    cells.append(cell(2, 1, "1e-7", 40))
    cells.append(cell(2, 2, f"{base}.5", 40))
    cells.append(cell(2, 4, "#DIV/0!", 50))
    cells.append(cell(3, 0, "it's", 60))
    cells.append(cell(3, 1, "123456789012345", 40))
    cells.append(cell(3, 2, "0.75", 40))
    cells.append(cell(3, 4, "#N/A", 50))
    cells.append(cell(4, 0, "minus zero", 60))
    cells.append(cell(4, 1, "-0", 40))
    cells.append(formula(4, 4, "=B2*10"))
    # row 5 empty; then the shared string 1,000 times
    for r in range(6, 1006):
        cells.append(cell(r, 0, "repeated", 60))
        cells.append(cell(r, 1, str(r), 40))
    styles.append(style(1, 2, 1, 2, "yyyy-mm-dd"))
    styles.append(style(2, 2, 2, 2, 'yyyy-mm-dd"T"hh:mm:ss'))
    styles.append(style(3, 2, 3, 2, "hh:mm:ss"))
    return cells, styles

def far_sheet():
    # First row 3 (zero-based 2), a cell past column 256, repeated cells.
    cells = [cell(2, 1, "start", 60), cell(2, 2, "x", 60), cell(2, 3, "x", 60), cell(2, 4, "x", 60),
             cell(3, 1, "7", 40), cell(3, 300, "far", 60), cell(4, 1, "7", 40), cell(5, 1, "7", 40)]
    return cells, []

def sheet_xml(name, hidden, cells, styles):
    vis = "GNM_SHEET_VISIBILITY_HIDDEN" if hidden else "GNM_SHEET_VISIBILITY_VISIBLE"
    return (f'<gnm:Sheet Visibility="{vis}"><gnm:Name>{escape(name)}</gnm:Name>'
            f'<gnm:MaxCol>-1</gnm:MaxCol><gnm:MaxRow>-1</gnm:MaxRow>'
            f'<gnm:Styles>{"".join(styles)}</gnm:Styles><gnm:Cells>{"".join(cells)}</gnm:Cells></gnm:Sheet>')

def workbook(date1904):
    d_cells, d_styles = data_sheet(date1904)
    f_cells, f_styles = far_sheet()
    conv = '<gnm:Calculation DateConvention="Apple:1904"/>' if date1904 else ''
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">'
            f'{conv}'
            '<gnm:SheetNameIndex><gnm:SheetName gnm:Cols="16384" gnm:Rows="1048576">Data</gnm:SheetName><gnm:SheetName gnm:Cols="16384" gnm:Rows="1048576">Far</gnm:SheetName></gnm:SheetNameIndex>'
            '<gnm:Names><gnm:Name><gnm:name>Amounts</gnm:name><gnm:value>Data!$B$2:$B$5</gnm:value>'
            '<gnm:position>A1</gnm:position></gnm:Name></gnm:Names>'
            f'<gnm:Sheets>{sheet_xml("Data", False, d_cells, d_styles)}{sheet_xml("Far", True, f_cells, f_styles)}</gnm:Sheets>'
            '</gnm:Workbook>\n')

def xlsb_records(data):
    i, out = 0, []
    while i < len(data):
        fields = []
        for width in (2, 4):
            v = shift = 0
            for _ in range(width):
                b = data[i]; i += 1
                v |= (b & 0x7F) << shift; shift += 7
                if not b & 0x80: break
            fields.append(v)
        out.append((fields[0], data[i:i + fields[1]])); i += fields[1]
    return out

def xlsb_bytes(records):
    out = bytearray()
    for kind, data in records:
        for v, width in ((kind, 2), (len(data), 4)):
            for _ in range(width):
                b = v & 0x7F; v >>= 7
                out.append(b | (0x80 if v else 0))
                if not v: break
        out += data
    return bytes(out)

def wide(text):
    units = text.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units

def patch_xlsb(path, date1904):
    """The npm package writes no sheet visibility, no formula cells and no
    defined names in xlsb: the hidden state of "Far", the formula of Data!E5
    (B2*10 with its cached value) and the name Amounts are set here, and
    the 1904 date system's flag of the workbook properties."""
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    wb = []
    for kind, data in xlsb_records(parts["xl/workbook.bin"]):
        if kind == 153 and date1904:  # workbook properties: bit 0 is the 1904 system
            data = struct.pack("<I", struct.unpack_from("<I", data)[0] | 1) + data[4:]
        if kind == 156 and data.endswith(wide("Far")):
            data = struct.pack("<I", 1) + data[4:]
        wb.append((kind, data))
        if kind == 144:  # the end of the sheet list: the references and the name
            wb += [(353, b""), (358, b""), (362, struct.pack("<IIII", 1, 0, 0, 0)), (354, b"")]
            rgce = bytes([0x3B]) + struct.pack("<HIIHH", 0, 1, 4, 1, 1)
            wb.append((39, struct.pack("<IBI", 0, 0, 0xFFFFFFFF) + wide("Amounts") + struct.pack("<I", len(rgce)) +
                       rgce + struct.pack("<I", 0) + struct.pack("<I", 0xFFFFFFFF)))
    parts["xl/workbook.bin"] = xlsb_bytes(wb)
    sheet, row = [], None
    for kind, data in xlsb_records(parts["xl/worksheets/sheet1.bin"]):
        if kind == 0:
            row = struct.unpack_from("<I", data)[0]
        if kind == 2 and row == 4 and struct.unpack_from("<I", data)[0] == 4:
            rgce = bytes([0x24]) + struct.pack("<IH", 1, 0xC001) + bytes([0x1E]) + struct.pack("<H", 10) + bytes([0x05])
            kind, data = 9, data[:8] + struct.pack("<dH", 1.0, 0) + struct.pack("<I", len(rgce)) + rgce + struct.pack("<I", 0)
        sheet.append((kind, data))
    parts["xl/worksheets/sheet1.bin"] = xlsb_bytes(sheet)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)

def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def back_to_csv(fixture, named=None):
    # Raw values (dates as serials, full precision), one file a sheet:
    # <named or fixture>.<sheet>.csv
    out = named or fixture
    run("ssconvert", "-S", "-T", "Gnumeric_stf:stf_assistant", "-O", "separator=, format=raw quoting-mode=auto",
        fixture, f"{out}.%s.csv")

with tempfile.TemporaryDirectory() as tmp:
    for date1904, stem in ((False, "other"), (True, "other1904")):
        src = os.path.join(tmp, stem + ".gnumeric")
        with open(src, "w", encoding="utf-8") as f:
            f.write(workbook(date1904))
        for ext in ("xls", "ods"):
            run("ssconvert", "--recalc", src, f"{stem}.{ext}")
            back_to_csv(f"{stem}.{ext}")
        if node_modules:
            # Gnumeric does not write xlsb: the npm package xlsx converts
            # Gnumeric's xlsx, whose CSVs are the xlsb's expected texts.
            xlsx = os.path.join(tmp, stem + ".xlsx")
            run("ssconvert", "--recalc", src, xlsx)
            script = ("const X=require('xlsx');const wb=X.readFile(process.argv[1],{cellFormula:true,cellNF:true,cellDates:false});"
                      "X.writeFile(wb,process.argv[2],{bookType:'xlsb'});")
            env = dict(os.environ, NODE_PATH=node_modules)
            subprocess.run(["node", "-e", script, xlsx, f"{stem}.xlsb"], check=True, env=env)
            patch_xlsb(f"{stem}.xlsb", date1904)
            back_to_csv(xlsx, f"{stem}.xlsb")
