// Formatting the selection: one style change over its cells, whole rows or
// whole columns as one Style step, and the row heights that fonts and
// wrapped texts need.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/render/grid_geometry.h"
#include "datatable/selection/selection.h"
#include "platform/core/ascii.h"
#include "sheetcore/numfmt.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace datatable {

namespace {

using sheetcore::BorderKind;
using sheetcore::StyleChange;
using K = StyleChange::Kind;

bool outer_or_inner(const StyleChange& change) {
    return (change.kind == K::BorderPreset || change.kind == K::Border) &&
           (change.border == BorderKind::Outer || change.border == BorderKind::Inner);
}

// The effective style with its border replaced by the sides an Outer or
// Inner border gives this cell of the rectangle; its other attributes stay.
platform::Result<uint16_t> frame_cell(sheetcore::StyleSheet& sheet, uint16_t id, const StyleChange& change,
                                      const sheetcore::CellRect& rect, uint64_t row, uint64_t col) {
    using E = sheetcore::BorderEntry::Edge;
    using L = sheetcore::BorderLineStyle;
    const L line = change.kind == K::BorderPreset ? L(L::Thin) : L(static_cast<L::Kind>(change.byte));
    const bool outer = change.border == BorderKind::Outer;
    auto side = [&](bool edge) { return edge == outer ? line : L(L::None); };
    sheetcore::BorderEntry border;
    border.color = change.kind == K::Border ? change.color.value_or(sheetcore::Rgba{}) : sheetcore::Rgba{};
    border.edges[E::Top] = side(row == rect.row0);
    border.edges[E::Bottom] = side(row == rect.row1);
    border.edges[E::Left] = side(col == rect.col0);
    border.edges[E::Right] = side(col == rect.col1);
    return sheetcore::replace_border(sheet, id, border);
}

template <class Map, class Key>
void styling_store_id(Map& map, const Key& key, uint16_t id) {
    if (id == 0) map.erase(key);
    else map[key] = id;
}

}  // namespace

namespace {
void fit_row_heights(DataTable& t, const std::vector<uint64_t>& rows);
}  // namespace

void DataTable::apply_style_to_selection(StyleChange change) {
    if (edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point) commit_edit(*this);
    const auto grown = grown_selection_rect(view, *format.merges);
    if (!grown) return;
    const sheetcore::CellRect& rect = *grown;

    sheetcore::SharedStyleSheet before = format.style_sheet;
    auto copy = std::make_shared<sheetcore::StyleSheet>(before ? *before : sheetcore::StyleSheet{});
    HistoryEntry entry;
    entry.kind = HistoryKind::Style;
    std::optional<std::string> refused;

    // One new id per old id: a change over many cells interns each distinct
    // style once.
    std::unordered_map<uint16_t, uint16_t> mapped;
    auto changed = [&](uint16_t id, const StyleChange& c) -> std::optional<uint16_t> {
        if (auto it = mapped.find(id); it != mapped.end()) return it->second;
        auto r = sheetcore::apply_style_change(*copy, id, c);
        if (!r) {
            refused = r.message();
            return std::nullopt;
        }
        mapped.emplace(id, *r);
        return *r;
    };

    if (pointer.whole_cols_selected || pointer.whole_rows_selected) {
        const bool cols = pointer.whole_cols_selected;
        const AxisStyleMap& ids = cols ? *format.col_styles : *format.row_styles;
        auto& list = cols ? entry.style_cols : entry.style_rows;
        const uint64_t first = cols ? rect.col0 : rect.row0;
        const uint64_t last = cols ? rect.col1 : rect.row1;
        // A whole row or column is its own frame: Outer draws all four
        // sides, Inner none.
        StyleChange c = change;
        if (outer_or_inner(change)) c.border = change.border == BorderKind::Outer ? BorderKind::All : BorderKind::Inner;
        for (uint64_t i = first; i <= last && !refused; ++i) {
            auto it = ids.find(i);
            const uint16_t old = it == ids.end() ? 0 : it->second;
            const auto now = changed(old, c);
            if (now && *now != old) list.push_back(StyleUndoAxis{i, old, *now});
        }
    } else {
        const CellStyleMap& own_ids = *format.cell_styles;
        std::optional<uint16_t> plain_default;
        // Every range of the selection takes the change: the ranges added
        // with Ctrl, then the rectangle; each frames its own border, and a
        // cell in two ranges changes once.
        const std::vector<sheetcore::CellRect> rects = formatted_selection_rects(view, *format.merges);
        CellSet done;
        for (const sheetcore::CellRect& part : rects) {
            for (uint64_t row = part.row0; row <= part.row1 && !refused; ++row) {
                for (uint64_t col = part.col0; col <= part.col1 && !refused; ++col) {
                    if (rects.size() > 1 && !done.insert(Cell{row, col}).second) continue;
                    auto it = own_ids.find(Cell{row, col});
                    const uint16_t own = it == own_ids.end() ? 0 : it->second;
                    const uint16_t effective = own != 0 ? own : effective_style_id(format, row, col);
                    std::optional<uint16_t> now;
                    if (outer_or_inner(change)) {
                        auto r = frame_cell(*copy, effective, change, part, row, col);
                        if (!r) refused = r.message();
                        else now = *r;
                    } else if ((change.kind == K::MoreDecimals || change.kind == K::FewerDecimals) &&
                               [&] {
                                   const sheetcore::Style* s = copy->style(effective);
                                   const std::string code = *copy->number_format(s ? s->number_format : 0);
                                   return code.empty() || platform::ascii_iequals(code, "General");
                               }()) {
                        // A General cell counts the decimals it shows: its typed
                        // text, or a formula's value (never the formula's source,
                        // where "=A1*1.5" would count 1).
                        std::string shown = cell_input_text(row, col);
                        if (!shown.empty() && shown.front() == '=') shown = stored_value_text(row, col);
                        const auto d = static_cast<long>(sheetcore::typed_decimal_places(shown));
                        const long n = d + (change.kind == K::MoreDecimals ? 1 : -1);
                        const std::string code = n <= 0 ? std::string("0") : "0." + std::string(static_cast<size_t>(n), '0');
                        auto r = sheetcore::apply_style_change(
                            *copy, effective,
                            StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(code)));
                        if (!r) refused = r.message();
                        else now = *r;
                    } else {
                        now = changed(effective, change);
                    }
                    if (!now) break;
                    uint16_t id = *now;
                    // The default style over a styled row or column is stored as
                    // an id of its own, so the cell shows it.
                    if (id == 0 && effective != own) {
                        if (!plain_default) {
                            auto r = copy->intern(sheetcore::Style{});
                            if (!r) {
                                refused = r.message();
                                break;
                            }
                            plain_default = *r;
                        }
                        id = *plain_default;
                    }
                    if (id != own) entry.style_cells.push_back(StyleUndoCell{row, col, own, id});
                }
            }
        }
    }

    if (refused) {
        edit.style_notice = *refused;
        if (host_) host_->notify();
        return;
    }
    edit.style_notice.reset();
    const auto before_cells = format.cell_styles;
    const auto before_rows = format.row_styles;
    const auto before_cols = format.col_styles;

    if (!entry.style_cells.empty()) {
        auto cells = std::make_shared<CellStyleMap>(*format.cell_styles);
        for (const StyleUndoCell& c : entry.style_cells) styling_store_id(*cells, Cell{c.row, c.col}, c.after);
        format.cell_styles = std::move(cells);
    }
    if (!entry.style_rows.empty()) {
        auto rows = std::make_shared<AxisStyleMap>(*format.row_styles);
        for (const StyleUndoAxis& a : entry.style_rows) styling_store_id(*rows, a.index, a.after);
        format.row_styles = std::move(rows);
    }
    if (!entry.style_cols.empty()) {
        auto cols = std::make_shared<AxisStyleMap>(*format.col_styles);
        for (const StyleUndoAxis& a : entry.style_cols) styling_store_id(*cols, a.index, a.after);
        format.col_styles = std::move(cols);
    }
    entry.cell_styles_sides = {before_cells, format.cell_styles};
    entry.row_styles_sides = {before_rows, format.row_styles};
    entry.col_styles_sides = {before_cols, format.col_styles};
    format.style_sheet = copy;
    entry.styles_before = std::move(before);
    entry.styles_after = copy;

    // The rows a size or a wrap fits go into the same step, with the
    // heights they had: Undo puts the text and its row back together.
    if (change.kind == K::FontSize || change.kind == K::WrapText) {
        std::vector<uint64_t> rows;
        for (uint64_t row = rect.row0; row <= rect.row1; ++row) rows.push_back(row);
        if (!pointer.whole_cols_selected && !pointer.whole_rows_selected)
            for (const formula::CellRange& r : view.extra_ranges)
                for (uint64_t row = std::min(r.row0, r.row1); row <= std::max(r.row0, r.row1); ++row)
                    rows.push_back(row);
        for (uint64_t row : rows)
            if (auto it = view.row_heights.find(row); it != view.row_heights.end())
                entry.heights_before.emplace(row, it->second);
        fit_row_heights(*this, rows);
        for (uint64_t row : rows)
            if (auto it = view.row_heights.find(row); it != view.row_heights.end())
                entry.heights_after.emplace(row, it->second);
        entry.indexes = std::move(rows);
        rebuild_row_offsets();
    }
    record(std::move(entry));
    edit.modified = true;
    ++content.render_generation;
    if (host_) host_->notify();
}

void DataTable::apply_style_to_all_columns(StyleChange change) {
    const uint64_t n = std::max<uint64_t>(view.visible_cols.size(), col_count());
    if (n == 0) return;
    const auto cursor = view.cursor;
    const auto anchor = view.selection_anchor;
    const bool rows = pointer.whole_rows_selected;
    const bool cols = pointer.whole_cols_selected;
    const uint64_t first = view.visible_cols.empty() ? 0 : view.visible_cols.front();
    const uint64_t last = view.visible_cols.empty() ? col_count() - 1 : view.visible_cols.back();
    view.cursor = Cell{0, last};
    view.selection_anchor = Cell{0, first};
    pointer.whole_cols_selected = true;
    pointer.whole_rows_selected = false;
    apply_style_to_selection(std::move(change));
    view.cursor = cursor;
    view.selection_anchor = anchor;
    pointer.whole_rows_selected = rows;
    pointer.whole_cols_selected = cols;
}

namespace {

// Up to this many columns a row's height is measured column by column;
// past it (a cell far to the right) only over the columns that can differ.
constexpr uint64_t kDenseHeightCols = 16'384;

// The height the cell (row, c) asks for: its font's size and padding, times
// its wrapped lines.
float cell_height(const DataTable& t, uint64_t row, uint64_t c) {
    const sheetcore::StyleSheet* sheet = t.format.style_sheet.get();
    const sheetcore::Style* style = sheet ? sheet->style(effective_style_id(t.format, row, c)) : nullptr;
    const sheetcore::Font* font = style && sheet ? sheet->font(style->font) : nullptr;
    const float s = font ? font->size : sheetcore::default_style_font().size;
    float h = s + 12.0f;
    if (style && style->wrap_text) {
        // The cell's own text first, also an empty one: a cleared record
        // of a data set held in memory has no text left to wrap.
        const auto own = t.content.cell_texts->find(Cell{row, c});
        const std::string text = own != t.content.cell_texts->end() ? own->second : t.raw_cell_text(row, c);
        // The width of column c itself: display and data columns differ
        // when columns are hidden.
        const float w = c < t.view.col_widths.size() ? t.view.col_widths[c] : kDefaultColWidth;
        if (!text.empty() && w > 0.0f) {
            const auto per_line = static_cast<uint64_t>(std::max(w / (s * 0.55f), 1.0f));
            uint64_t chars = 0;
            for (unsigned char ch : text) chars += (ch & 0xC0) != 0x80;
            const uint64_t lines = std::max<uint64_t>((chars + per_line - 1) / per_line, 1);
            h *= static_cast<float>(lines);
        }
    }
    return h;
}

// The positions a row's measure walks: the sheet's columns, and every shown
// one (a text typed right of them widens the shown columns first).
uint64_t measured_col_count(const DataTable& t) { return std::max<uint64_t>(t.col_count(), t.view.visible_cols.size()); }

// Whether a row's measure takes column c: the listed columns by position,
// and past the list the positions themselves, up to n.
bool measured_col(const DataTable& t, uint64_t c, uint64_t n) {
    const ColumnList& list = t.view.visible_cols;
    if (c >= list.size() && c < n) return true;
    return list.position_of(c).has_value();
}

// Whether the rows of this sheet are measured over the cells present: a
// plain sheet wider than kDenseHeightCols (a data set's texts lie in no
// map).
bool sparse_heights(const DataTable& t) { return !t.data.dataset && measured_col_count(t) > kDenseHeightCols; }

// A row's height from the columns that can differ: those where the row has
// a text or a style of its own (`own`), those with a column style, and one
// other measured column, which shows the row's style or the default.
float sparse_row_height(const DataTable& t, uint64_t row, const std::vector<uint64_t>& own) {
    const uint64_t n = measured_col_count(t);
    float h = 24.0f;
    std::unordered_set<uint64_t> seen;
    const auto measure = [&](uint64_t c) {
        if (!seen.insert(c).second || !measured_col(t, c, n)) return;
        h = std::max(h, cell_height(t, row, c));
    };
    for (uint64_t c : own) measure(c);
    for (const auto& [c, id] : *t.format.col_styles) measure(c);
    // Every column skipped here is one already measured or a hidden one.
    const uint64_t tries = seen.size() + t.view.hidden_cols.size() + 1;
    for (uint64_t c = 0; c < n && c <= tries; ++c) {
        if (seen.count(c) || !measured_col(t, c, n)) continue;
        h = std::max(h, cell_height(t, row, c));
        break;
    }
    return std::max(h, 24.0f);
}

// The columns where rows `rows` hold a text or a style of their own, by
// row, from one walk over the cells present.
std::unordered_map<uint64_t, std::vector<uint64_t>> own_cols_by_row(const DataTable& t,
                                                                    const std::unordered_set<uint64_t>& rows) {
    std::unordered_map<uint64_t, std::vector<uint64_t>> out;
    for (const auto& entry : *t.content.cell_texts)
        if (rows.count(entry.first.row)) out[entry.first.row].push_back(entry.first.col);
    for (const auto& entry : *t.format.cell_styles)
        if (rows.count(entry.first.row)) out[entry.first.row].push_back(entry.first.col);
    return out;
}

// Rows `rows` fitted to their cells (as auto_row_height), with one walk
// over the cells present for all of them on a sheet used far to the right.
void fit_row_heights(DataTable& t, const std::vector<uint64_t>& rows) {
    SheetView& view = t.view;
    if (!sparse_heights(t)) {
        for (uint64_t row : rows) view.row_heights[row] = t.auto_row_height(row);
        return;
    }
    const std::unordered_set<uint64_t> wanted(rows.begin(), rows.end());
    const auto own = own_cols_by_row(t, wanted);
    static const std::vector<uint64_t> kNone;
    for (uint64_t row : rows) {
        const auto it = own.find(row);
        view.row_heights[row] = sparse_row_height(t, row, it == own.end() ? kNone : it->second);
    }
}

}  // namespace

float DataTable::auto_row_height(uint64_t row) const {
    if (sparse_heights(*this)) {
        const auto own = own_cols_by_row(*this, {row});
        const auto it = own.find(row);
        return sparse_row_height(*this, row, it == own.end() ? std::vector<uint64_t>{} : it->second);
    }
    float h = 24.0f;
    const uint64_t n = measured_col_count(*this);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t c = i < view.visible_cols.size() ? view.visible_cols[i] : i;
        h = std::max(h, cell_height(*this, row, c));
    }
    return std::max(h, 24.0f);
}

}  // namespace datatable
