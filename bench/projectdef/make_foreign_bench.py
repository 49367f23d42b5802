#!/usr/bin/python3
# Writes the workbook of BM_XlsxReadForeign with openpyxl: 100,000 rows x 10
# columns, every cell styled from 200 formats, 1,000 merges, 1,000 links,
# 1,000 comments, validations, custom column widths and row heights.
# Run: /usr/bin/python3 make_foreign_bench.py OUT.xlsx
import sys

import openpyxl
from openpyxl.comments import Comment
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.worksheet.datavalidation import DataValidation

ROWS, COLS = 100_000, 10
book = openpyxl.Workbook(write_only=False)
ws = book.active
ws.title = "Data"
thin = Side(style="thin", color="FF336699")
styles = []
for k in range(200):
    styles.append(dict(
        font=Font(bold=bool(k & 1), italic=bool(k & 2), size=9 + k % 10, color="FF%06X" % (k * 1234567 % 0xFFFFFF)),
        fill=PatternFill(fill_type="solid", fgColor="FF%06X" % (k * 7654321 % 0xFFFFFF)),
        border=Border(left=thin) if k % 3 == 0 else Border(),
        alignment=Alignment(horizontal="center" if k % 2 else "left", wrap_text=k % 5 == 0),
        number_format="0.00" if k % 4 == 0 else "General"))
for r in range(1, ROWS + 1):
    for c in range(1, COLS + 1):
        cell = ws.cell(row=r, column=c, value=(r * COLS + c) if c % 2 else "t%d" % ((r + c) % 7919))
        s = styles[(r * 7 + c) % 200]
        cell.font = s["font"]
        cell.fill = s["fill"]
        cell.border = s["border"]
        cell.alignment = s["alignment"]
        cell.number_format = s["number_format"]
for i in range(1000):
    r = i * 90 + 2
    ws.merge_cells(start_row=r, start_column=8, end_row=r + 1, end_column=9)
    ws.cell(row=i * 97 + 3, column=2).hyperlink = "https://example.com/%d" % i
    ws.cell(row=i * 89 + 5, column=4).comment = Comment("note %d" % i, "bench")
    ws.row_dimensions[i * 83 + 7].height = 20 + i % 10
for c in range(1, COLS + 1):
    ws.column_dimensions[openpyxl.utils.get_column_letter(c)].width = 8 + c
for k in range(10):
    dv = DataValidation(type="whole", operator="between", formula1="0", formula2=str(100 + k))
    dv.add("E%d:E%d" % (k * 10000 + 1, k * 10000 + 9999))
    ws.add_data_validation(dv)
ws.freeze_panes = "B2"
book.save(sys.argv[1])
