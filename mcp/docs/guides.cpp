// The fixed help texts of the plot language and of Papers.
#include "mcp/docs/guides.h"

namespace mcp {

// clang-format off
const std::string_view PLOT_DSL_REFERENCE =
R"VXDOC(
# Zorbel Plot DSL — Quick Reference

## TOML structure

The top-level table is `[plot]` (`[canvas]` is accepted as an alias). Title, subtitle, axis labels, dimensions and theme live there; without `[plot]` the chart renders without a title.

```toml
[plot]
title = "Revenue grew 40% after the spring launch"
subtitle = "Monthly revenue by region, 2024"
width = 700
height = 450
theme = "minimal"          # default, dark, minimal, solarized, nord, dracula, gruvbox
x_label = { text = "Month" }
y_label = "Revenue (USD)"   # a table with text, or a plain string
legend = "right"            # right or none

[[layer]]                   # singular: [[layers]] is silently dropped (the server warns)
mark = "bars"
stat = "identity"           # identity, count, bin, smooth, density, boxplot, summary,
                            # percent, qq, unique, cumulative, rolling
[layer.aes]
x = "Month"
y = "Revenue"
fill = "Region"             # also: stroke, text_color, size, alpha
[layer.aes.label]
column = "Revenue"

[[layer]]                   # a second layer is overlaid on the same axes
mark = "line"
[layer.aes]
x = "Month"
y = "Target"
```

## Column references

An aesthetic value is one of:
- a column header from row 1 of the sheet (`"Revenue"`); plot_create, plot_update and plot_render_preview resolve headers to ranges before rendering (an ambiguous header is not resolved);
- an A1 range with rows (`"A2:A102"`), a whole column (`"A:A"`) or a range with a sheet prefix (`"Sheet1!A2:A102"`).

A bare text that matches neither is a literal constant, which silently gives an empty plot; the plot tools then return a `warning` field.

## Always set `title` and `subtitle`

The host does not derive a title from the data. Put the headline finding in `title` and the context (what, where, when, units) in `subtitle`.

## Color encoding

Three colour keys: `fill` for closed shapes (bars, areas, points), `stroke` for lines and outlines, and `text_color` for text marks. The legacy key `color` is no longer accepted.

## Axis limits and scale transforms

```toml
[scale.x]
limits = [0, 100]
labels_format = "percent"   # dollar, percent, number, scientific, date

[scale.y]
type = "log10"              # log10, log2, ln, reverse, sqrt, continuous, discrete
```

## Mark types by category

- Scatter & Points: points, beeswarm
- Lines & Curves: line, smooth, bump, spline
- Areas: area, ribbon, stream
- Bars: bars, stacked_bars, histogram, waterfall
- Ranges: dumbbell
- Distributions: dist, boxplot, violin, density
- 2-D Density: heatmap, hex, tile, contour
- Financial: candlestick
- Reference: hline, vline, abline, segment
- Annotation: text, label, annotate, highlight
- Scientific: arrow, sankey
- Hierarchy: treemap
- Parts-to-Whole: pie, doughnut, treemap

Call the `plot_mark_info` tool with a mark name for its required and optional aesthetics and a working example.

## Faceting

```toml
[facet]
col = "Region"              # one panel per value; or row = "Segment"
```

## Multiple Y axes

Secondary axes are `[scale.y2]`, `[scale.y3]` and so on; a layer binds to one with `y_axis = 2` (etc.).

```toml
[[layer]]
mark = "bars"
y_axis = 2
[layer.aes]
x = "Month"
y = "Revenue"

[scale.y2]
labels_format = "dollar"
```
)VXDOC";

// The VXDOC delimiter means that only a closing parenthesis followed by VXDOC and a quote ends the
// text, so quotes, hashes, backslashes and parentheses stand in it unescaped, and each line break
// is part of what is served. The view points into a string literal, so it stays valid for the
// whole run and nothing is copied or freed. A const at namespace scope would be private to this
// source file; the extern declaration in the included header makes it visible to others. Tool and
// field names such as paper_render and typst_path are plain text here, so renaming one means
// editing this guide by hand.
const std::string_view PAPER_GUIDE =
R"VXDOC(
# Papers — Typst documents with live workbook data

A Paper is a Typst document (https://typst.app) rendered to a preview or PDF. Write it with `paper_set_source`, render it with `paper_render` and export it with `paper_export`. Standard Typst markup applies: `= Title`, `*bold*`, `_italic_`, `-` and `+` list markers, `$x^2$` for math and `#pagebreak()`.

## Embedding live workbook data

Custom functions pull data from the workbook; they are resolved again on every compile, so the Paper always shows the current values. Edit a cell or a plot and the next render picks the change up; nothing is copied into the source.

### `#sheet("<Sheet>!<range>", header: true)`

Renders a cell range as a Typst table. The reference uses the `Sheet!A1:D20` form; `header: true` (the default) bolds the first row. Sheet names come from `workspace_list_sheets` (its `name` field). Cell values are injected as escaped text, so a cell cannot inject Typst markup.

```typst
#sheet("Sheet 0!A1:D20")
#sheet("Revenue!B2:E10", header: false)
```

### `#plot("<Sheet>!<N>")` or `#plot("<Sheet>")`

Embeds a plot of a sheet as a vector image. N is the 1-based plot number, the same "PLOT N" shown in the plot builder and returned as the `number` field by `plot_list`; without `!N` the first plot of the sheet.

```typst
#plot("Revenue!2")
```

### `#cell("<Sheet>!<A1>")`

One cell's formatted value inline, for use inside a sentence; use `#sheet` for whole ranges. The value is shown with the cell's number format, so a currency cell reads as currency.

```typst
Revenue reached #cell("Summary!B4") this quarter.
```

## Embedded resource files (`#image`, `#read`)

Project resources (images, fonts, data) are referenced by their root-anchored Typst path, as in `#image("/Resources/logo.png", width: 40%)` and `#read("/Resources/notes.txt")`. `resource_list` gives each resource's `name` and exact `typst_path`; `resource_add` embeds a file from an absolute `path` or base64 `content` and answers with its `typst_path`. The `/Resources/…` form resolves from Papers in any folder.

## Suggested workflow for an LLM

1. `workspace_list_sheets` to learn the sheet names.
2. `plot_list` per sheet to find the plots worth embedding.
3. `resource_list` for images and other files.
4. `paper_set_source` (or `paper_create` with `source`) with the whole document.
5. `paper_render` with format "png" and read `diagnostics[]`.
6. Iterate until the diagnostics are empty and the pages read well, then `paper_export` to .typ or PDF.

Compile errors come back in `paper_render`'s `diagnostics[]`, each with its message and the byte range in the source; fix the source at that range and render again.
)VXDOC";
// clang-format on

}  // namespace mcp
