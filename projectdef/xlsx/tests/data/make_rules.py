#!/usr/bin/python3
# Makes rules.xlsx, a workbook of another program (openpyxl) with
# conditional formats, for the reader's tests. Each rule has a range of its
# own, so the rules stand in the order they are added.
# Run: /usr/bin/python3 make_rules.py
import os

import openpyxl
from openpyxl.formatting.rule import (CellIsRule, ColorScale, DataBar, FormulaRule, IconSet, Rule)
from openpyxl.formatting.rule import FormatObject
from openpyxl.styles import PatternFill
from openpyxl.styles.differential import DifferentialStyle
from openpyxl.styles.colors import Color

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Rules"
for r in range(1, 31):
    sheet.cell(row=r, column=1, value=r)
    sheet.cell(row=r, column=2, value="R&D" if r % 2 else "yes")

red = PatternFill(start_color="FFFF0000", end_color="FFFF0000", fill_type="solid")
green = PatternFill(start_color="FF00FF00", end_color="FF00FF00", fill_type="solid")
blue = PatternFill(start_color="FF0000FF", end_color="FF0000FF", fill_type="solid")
cf = sheet.conditional_formatting

# 1: between with one value.
cf.add("A1:A2", CellIsRule(operator="between", formula=["10"], fill=red))
# An expression rule: not imported, takes no number.
cf.add("A3:A4", FormulaRule(formula=["A3>1"], fill=red))
# 2, 3: equal to a quoted word and to a cell.
cf.add("A5:A6", CellIsRule(operator="equal", formula=['"yes"'], fill=green))
cf.add("A7:A8", CellIsRule(operator="equal", formula=["$B$2"], fill=blue))
# Greater than a cell: dropped.
cf.add("A9:A10", CellIsRule(operator="greaterThan", formula=["$B$2"]))
# 4: top10 without a rank.
cf.add("A11:A12", Rule(type="top10"))
# 5: three thresholds, two colours.
cf.add("A13:A14", Rule(type="colorScale", colorScale=ColorScale(
    cfvo=[FormatObject(type="min"), FormatObject(type="percentile", val=50), FormatObject(type="max")],
    color=[Color("FF112233"), Color("FF445566")])))
# 6: a data bar without an rgb colour (a theme colour only).
cf.add("A15:A16", Rule(type="dataBar", dataBar=DataBar(
    cfvo=[FormatObject(type="min"), FormatObject(type="max")], color=Color(theme=4))))
# 7: 5Quarters.
cf.add("A17:A18", Rule(type="iconSet", iconSet=IconSet(iconSet="5Quarters", cfvo=[
    FormatObject(type="percent", val=v) for v in (0, 20, 40, 60, 80)])))
# 8: a percentile of 300.
cf.add("A19:A20", Rule(type="colorScale", colorScale=ColorScale(
    cfvo=[FormatObject(type="percentile", val=300), FormatObject(type="max")],
    color=[Color("FF000000"), Color("FFFFFFFF")])))
# 9: two ranges, the first kept.
cf.add("B2:C5 E2:E5", Rule(type="uniqueValues"))
# 10: a differential format the styles part does not have.
cf.add("A21:A22", Rule(type="containsBlanks", dxfId=7, formula=["LEN(TRIM(A21))=0"]))
# 11: a text with an ampersand, escaped in the attribute.
cf.add("B23:B24", Rule(type="containsText", operator="containsText", text="R&D",
                       formula=['NOT(ISERROR(SEARCH("R&D",B23)))']))

book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "rules.xlsx"))
