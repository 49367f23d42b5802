#!/usr/bin/python3
# Prints what an independent reader (openpyxl) finds of a workbook's
# conditional formats and pivot tables, one line each, for the writer's
# interop test. Run: /usr/bin/python3 print_rules.py book.xlsx
import sys
import warnings

import openpyxl

warnings.simplefilter("ignore")
book = openpyxl.load_workbook(sys.argv[1])
dxfs = book._differential_styles.dxf if hasattr(book._differential_styles, "dxf") else list(book._differential_styles)


def look(rule):
    if rule.dxfId is None:
        return ""
    d = dxfs[rule.dxfId]
    parts = []
    if d.fill is not None:
        parts.append("fill " + d.fill.bgColor.rgb)
    if d.font is not None:
        if d.font.b:
            parts.append("bold")
        if d.font.i:
            parts.append("italic")
        if d.font.color is not None:
            parts.append("font " + d.font.color.rgb)
    if d.border is not None or d.numFmt is not None or d.alignment is not None:
        parts.append("more")
    return " [" + ", ".join(parts) + "]"


def cfvo(c):
    return c.type if c.val is None else "%s %s" % (c.type, c.val)


for name in book.sheetnames:
    ws = book[name]
    for block in ws.conditional_formatting:
        for rule in block.rules:
            line = "%s %s %s" % (name, block.sqref, rule.type)
            if rule.operator:
                line += " " + rule.operator
            if rule.formula:
                line += " (" + "; ".join(rule.formula) + ")"
            if rule.type == "top10":
                line += " rank %s%s%s" % (rule.rank, " percent" if rule.percent else "", " bottom" if rule.bottom else "")
            if rule.type == "aboveAverage" and rule.aboveAverage is False:
                line += " below"
            if rule.colorScale is not None:
                line += " " + ", ".join(cfvo(c) for c in rule.colorScale.cfvo)
                line += " / " + ", ".join(c.rgb for c in rule.colorScale.color)
            if rule.dataBar is not None:
                line += " " + ", ".join(cfvo(c) for c in rule.dataBar.cfvo) + " / " + rule.dataBar.color.rgb
            if rule.iconSet is not None:
                line += " " + (rule.iconSet.iconSet or "3Arrows")
            print(line + look(rule))
    for pivot in ws._pivots:
        source = pivot.cache.cacheSource.worksheetSource
        print("%s pivot %s over %s!%s fields %s" % (name, pivot.location.ref, source.sheet, source.ref,
                                                    ", ".join(f.name for f in pivot.cache.cacheFields)))
        for d in pivot.dataFields:
            print("%s pivot data %s fld %s %s" % (name, d.name, d.fld, d.subtotal))
        print("%s pivot columns %s" % (name, ", ".join(str(f.x) for f in pivot.colFields)))
