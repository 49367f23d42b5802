#!/usr/bin/python3
# Makes foreign.xlsx, a workbook written by another program (openpyxl), for
# the reader's tests. Run: /usr/bin/python3 make_foreign.py
import datetime
import os

import openpyxl

book = openpyxl.Workbook()
data = book.active
data.title = "Data"
data["A1"] = "name"
data["B1"] = "value"
data["C1"] = "when"
data["A2"] = "north"
data["B2"] = 12.5
data["C2"] = datetime.date(2024, 3, 5)
data["A3"] = "south"
data["B3"] = 7
data["C3"] = datetime.time(12, 30)
data["C3"].number_format = "hh:mm:ss"

formulas = book.create_sheet("Formulas")
formulas["A1"] = '=_xlfn.STDEV.S(Data!B2:B3)&"_xlfn.kept"'
formulas["A2"] = "=_xlfn.LET(_xlpm.x,2,_xlpm.x*3)"
formulas["B1"] = "#DIV/0!"
formulas["B1"].data_type = "e"
formulas["B2"] = 60
formulas["B2"].number_format = "yyyy-mm-dd"
formulas["B3"] = True

offset = book.create_sheet("Offset")
offset["C5"] = "only"

hidden = book.create_sheet("Hidden")
hidden["A1"] = "secret"
hidden.sheet_state = "hidden"

book.defined_names.append(openpyxl.workbook.defined_name.DefinedName("Region", attr_text="Data!$A$1:$B$4"))
data.print_title_rows = "1:1"

book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "foreign.xlsx"))
