#!/usr/bin/python3
# Makes styled.xlsx, a workbook written by another program (openpyxl) with
# cell styles, comments, merges, links, column and row layout, frozen panes,
# a tab colour, an autofilter and validations, for the reader's tests. What
# openpyxl cannot write as wanted (a comment in three runs, a merge written
# corner-first, a theme-only font colour, a number format with an entity) is
# set in the parts afterwards. Run: /usr/bin/python3 make_styled.py
import os
import re
import zipfile

import openpyxl
from openpyxl.comments import Comment
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.worksheet.datavalidation import DataValidation

here = os.path.dirname(os.path.abspath(__file__))
book = openpyxl.Workbook()
ws = book.active
ws.title = "Data"
for r in range(1, 11):
    for c in range(1, 6):
        ws.cell(row=r, column=c, value=r * 10 + c)

ws["A1"].font = Font(bold=True)
ws["A2"].font = Font(italic=True)
ws["A3"].font = Font(underline="single")
ws["A4"].font = Font(strike=True)
ws["A5"].font = Font(name="Courier New", size=14, color="FF0000FF")
ws["A6"].font = Font(bold=True, color="FF112233")  # made theme-only below
ws["B1"].fill = PatternFill(fill_type="solid", fgColor="FFFF0000")
ws["B2"].fill = PatternFill(fill_type="gray125", fgColor="FF00FF00")
ws["B3"].border = Border(left=Side(style="thin", color="FFAA0000"), right=Side(style="thick", color="FF0000BB"))
ws["B4"].number_format = "m/d/yyyy"       # built-in id 14
ws["B5"].number_format = "0.00 \"A&B\""  # custom id 164, an entity in the part
ws["B6"].alignment = Alignment(wrap_text=True)
ws["B7"].alignment = Alignment(vertical="center")

ws["C1"].comment = Comment("RUN1", "someone")
ws.merge_cells("B9:C10")
ws.merge_cells("D9:E10")  # written corner-first below

ws.column_dimensions.group("B", "D", hidden=True)
ws.column_dimensions["B"].width = 10
ws.row_dimensions[3].height = 30
ws.freeze_panes = "C2"
ws.sheet_properties.tabColor = "FF00B050"
ws.auto_filter.ref = "A1:E10"

ws["E1"].hyperlink = "https://example.com/docs"
ws["E2"].hyperlink = "#Sheet2!A1"
dv = DataValidation(type="list", formula1='"a,b,c"', allow_blank=True)
dv.sqref = openpyxl.worksheet.cell_range.MultiCellRange("A1:A10 C1")
ws.add_data_validation(dv)
book.create_sheet("Sheet2")["A1"] = "target"

path = os.path.join(here, "styled.xlsx")
book.save(path)

# The parts openpyxl writes its own way.
with zipfile.ZipFile(path) as z:
    parts = {name: z.read(name) for name in z.namelist()}
sheet = parts["xl/worksheets/sheet1.xml"].decode()
sheet = sheet.replace('ref="D9:E10"', 'ref="E10:D9"')
# The location link as openpyxl writes it has a relationship; keep only the
# location.
sheet = re.sub(r'<hyperlink [^>]*ref="E2"[^>]*/>', '<hyperlink ref="E2" location="Sheet2!A1" display="Sheet2"/>', sheet)
parts["xl/worksheets/sheet1.xml"] = sheet.encode()
styles = parts["xl/styles.xml"].decode()
styles = styles.replace('<color rgb="FF112233"/>', '<color theme="4"/>')
# openpyxl writes m/d/yyyy as a custom format; other programs use the
# built-in id 14 for it, and 164 for the first custom one.
styles = styles.replace('<numFmts count="2"><numFmt numFmtId="164" formatCode="m/d/yyyy"/>', '<numFmts count="1">')
styles = styles.replace('numFmtId="164"', 'numFmtId="14"').replace('numFmtId="165"', 'numFmtId="164"')
parts["xl/styles.xml"] = styles.encode()
comments = [n for n in parts if re.match(r"xl/comments/?comment\d+\.xml|xl/comments\d+\.xml", n)]
for name in comments:
    text = parts[name].decode()
    text = re.sub(r"<text>.*?</text>",
                  "<text><r><t xml:space=\"preserve\">  first </t></r><r><rPr><b/></rPr><t>second</t></r>"
                  "<r><t xml:space=\"preserve\"> third  </t></r></text>", text, flags=re.S)
    parts[name] = text.encode()
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in parts.items():
        z.writestr(name, data)
