// Figure layout: the entry every caller builds a plot document through. A
// document without subplots is one plot (plot_build, unchanged); a figure
// lays its subplots out in a grid of cells on one canvas, builds each at
// its cell's size and merges the drawings, moved to their cells and with
// clip ids kept apart, into one BuiltPlot.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/result.h"
#include "plotdsl/data/data_source.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/model/figure_spec.h"
#include "plotdsl/theme/plot_theme.h"

namespace plotdsl {

// The error of the first subplot whose build failed, or the figure.
platform::Result<BuiltPlot> figure_layout(const FigureSpec& figure, const DataSource& source);

// Reads a document (figure_parse exactly when it holds "[[subplot]]", else
// plot_parse), fills the theme's gaps in its settings when a theme is given
// and builds it with figure_layout; a read error is returned as its message.
platform::Result<BuiltPlot> build_plot_document(std::string_view text, const DataSource& source,
                                                const plot_theme::PlotThemeValues* theme = nullptr);
// The same on a canvas of width × height px, whatever the text's own size
// (a figure whose panels need more comes out larger).
platform::Result<BuiltPlot> build_plot_document(std::string_view text, const DataSource& source,
                                                const plot_theme::PlotThemeValues* theme, float width, float height);

// Every coordinate moved by (dx, dy), sizes kept; groups child by child.
Primitive translate_primitive(const Primitive& primitive, float dx, float dy);

// `offset` added to every clip reference (the never-clip marker excepted)
// and to the id of every clip rectangle, descending into groups.
Primitive offset_clip_ids(const Primitive& primitive, std::uint32_t offset);

// The largest clip id a primitive uses or defines, the never-clip marker
// excepted; 0 when it has none.
std::uint32_t largest_clip_id(const Primitive& primitive);

}  // namespace plotdsl
