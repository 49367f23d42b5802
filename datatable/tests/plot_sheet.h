// A sheet typed into through the commit path, seen by the plot builder:
// the DataSource the sheet's plots read (typed datum and displayed text of
// each cell), plus helpers that build a plot document over it and find
// primitives in the result.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/render/plot_cell_source.h"
#include "datatable/render/plot_cells.h"
#include "datatable/tests/typed_sheet.h"
#include "plotdsl/builder/figure_layout.h"
#include "plotdsl/builder/plot_build.h"
#include "plotdsl/data/data_source.h"
#include "plotdsl/parse/toml_parser.h"

namespace datatable::testing {

// Lets the plot builder read a test's sheet through the same cell conversions that the render code
// offers. Single cells, whole ranges and displayed text all go to one shared cell source.
class SheetPlotSource final : public plotdsl::DataSource {
public:
    explicit SheetPlotSource(const DataTable& sheet) : cells_(render::plot_cell_source(sheet)) {}
    plotdsl::PlotCell cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                                 std::uint64_t col) const override {
        return render::to_plot_cell(cells_->cell_datum(sheet, row, col));
    }
    std::optional<std::uint64_t> read_cells(std::optional<std::string_view> sheet, std::uint64_t first_row,
                                            std::uint64_t last_row, std::uint64_t first_col, std::uint64_t last_col,
                                            plotdsl::PlotCellSink& out) const override {
        return render::read_plot_cells(*cells_, sheet, first_row, last_row, first_col, last_col, out);
    }
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override {
        // An empty cell answers with no text at all, so a caller can tell it from a cell whose
        // displayed text is an empty string.
        if (cells_->cell_datum(sheet, row, col).is_empty()) return std::nullopt;
        return cells_->cell_display_text(sheet, row, col);
    }

private:
    // Shared and read-only: a copy of this object reads from the same cell source.
    std::shared_ptr<const render::PlotCellSource> cells_;
};

struct PlotSheet : TypedSheet {
    // Makes a new source over the table on each call. The builders below use it as a temporary
    // that lives until their call returns.
    SheetPlotSource source() const { return SheetPlotSource(table); }

    // A parse failure is recorded as a test failure with its message, and a default spec is
    // returned so that the test can run on to its own checks.
    plotdsl::PlotSpec parse(std::string_view toml) const {
        auto spec = plotdsl::plot_parse(toml);
        EXPECT_TRUE(spec.ok()) << (spec.ok() ? "" : spec.message());
        return spec.ok() ? *spec : plotdsl::PlotSpec{};
    }
    // Takes a finished spec straight to the builder, so a test can change fields after parsing.
    // The overload for text goes through the document builder instead, which also understands
    // [[subplot]].
    plotdsl::BuiltPlot build(const plotdsl::PlotSpec& spec) const {
        auto built = plotdsl::plot_build(spec, source());
        EXPECT_TRUE(built.ok());
        return built.ok() ? *built : plotdsl::BuiltPlot{};
    }
    plotdsl::BuiltPlot build(std::string_view toml) const {
        auto built = plotdsl::build_plot_document(toml, source());
        EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.message());
        return built.ok() ? *built : plotdsl::BuiltPlot{};
    }
};

// Every primitive of a tree, depth first, groups before their children.
inline void flatten(const std::vector<plotdsl::Primitive>& list, std::vector<const plotdsl::Primitive*>& out) {
    // The pointers refer into the list, which must outlive them and stay unchanged. A group
    // holding a rect and a text, followed by a circle, gives group, rect, text, circle.
    for (const auto& p : list) {
        out.push_back(&p);
        if (const auto* g = std::get_if<plotdsl::prim::Group>(&p)) flatten(g->children, out);
    }
}

// Picks one kind of primitive at any depth, in the order of flatten. As the results point into the
// list, do not pass the primitives of a temporary plot.
template <class T>
std::vector<const T*> all_of_kind(const std::vector<plotdsl::Primitive>& list) {
    std::vector<const plotdsl::Primitive*> flat;
    flatten(list, flat);
    std::vector<const T*> out;
    for (const auto* p : flat) {
        if (const auto* v = std::get_if<T>(p)) out.push_back(v);
    }
    return out;
}

inline const plotdsl::prim::Text* find_text(const plotdsl::BuiltPlot& plot, std::string_view text) {
    for (const auto* t : all_of_kind<plotdsl::prim::Text>(plot.primitives)) {
        // The whole string must match, and the first hit wins. Null means that no such text is
        // drawn, which some tests expect.
        if (t->text == text) return t;
    }
    return nullptr;
}

inline const plotdsl::prim::ClipRect* find_clip(const plotdsl::BuiltPlot& plot, std::uint32_t id) {
    for (const auto* c : all_of_kind<plotdsl::prim::ClipRect>(plot.primitives)) {
        // Ids are compared after any subplot offset, so the second panel of a figure is looked up
        // as 101.
        if (c->id == id) return c;
    }
    return nullptr;
}

// Legend swatches: 10 x 10 rects with corner radius 2.
inline std::vector<const plotdsl::prim::Rect*> legend_swatches(const plotdsl::BuiltPlot& plot) {
    std::vector<const plotdsl::prim::Rect*> out;
    for (const auto* r : all_of_kind<plotdsl::prim::Rect>(plot.primitives)) {
        // Exact comparison works because 10 and 2 have exact float values. Order is kept, so the
        // first result is the first swatch drawn.
        if (r->width == 10.0f && r->height == 10.0f && r->radius == 2.0f) out.push_back(r);
    }
    return out;
}

}  // namespace datatable::testing
