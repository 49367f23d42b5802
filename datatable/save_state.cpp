// DataTable::save_state and DataTable::export_parquet: the sheet copied
// into its save state in one pass, a Data View's relation written by
// DuckDB's own Parquet writer into a private temporary file and read back.

#include "datatable/save_state.h"

#include "datatable/data_table.h"
#include "datatable/dataset/derived_column.h"
#include "formula/parser.h"
#include "platform/core/file_bytes.h"
#include "platform/duckdb/duck.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace datatable {

using platform::duck::quote_identifier;

namespace {

bool cell_before(const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; }

// The derived columns as select items, in column order: each column's SQL
// expression in parentheses, named by the column's name. The SQL is the
// definition's own, the one its shown values come from: a column reading
// one right of it, or its own earlier definition, has no other. Only a
// definition without SQL is translated from its formula here; one that
// does not translate fails with its message.
platform::Result<std::string> derived_select_items(const DerivedColumns& derived, const LazySource& source,
                                                   const std::vector<std::string>& column_types) {
    DerivedColumnScope scope;
    scope.data_column_names = source.column_names();
    scope.data_column_types = column_types;
    for (const auto& [col, column] : derived)
        if (!column.sql.empty()) scope.derived_sql[col] = column.sql;
    std::string items;
    for (const auto& [col, column] : derived) {
        if (!column.sql.empty()) {
            items += fmt::format(", ({}) AS {}", column.sql, quote_identifier(column.name));
            continue;
        }
        std::string_view text = column.formula;
        if (!text.empty() && text.front() == '=') text.remove_prefix(1);
        auto expr = formula::parse(text);
        if (!expr) return platform::Err(fmt::format("derived column \"{}\": {}", column.name, expr.error().message));
        auto sql = derived_column::translate(*expr, scope);
        if (!sql) return platform::Err(fmt::format("derived column \"{}\": {}", column.name, sql.error().display()));
        scope.derived_sql[col] = *sql;
        items += fmt::format(", ({}) AS {}", *sql, quote_identifier(column.name));
    }
    return items;
}

}  // namespace

platform::Result<std::string> DataTable::export_parquet() const {
    if (!data.dataset) return platform::Err("no dataset");
    if (!data.dataset->data_view) return platform::Err("not a data-view sheet");
    const std::shared_ptr<LazySource>& source = data.dataset->lazy_source;
    if (!source) return platform::Err("no lazy source");

    std::string select;
    for (const std::string& name : source->column_names()) {
        if (!select.empty()) select += ", ";
        select += quote_identifier(name);
    }
    auto derived = derived_select_items(*data.derived_columns, *source, data.dataset->column_types);
    if (!derived) return platform::Err(derived.message());
    select += *derived;
    if (select.empty()) select = "*";

    auto file = TempFile::create(".tmp", ".parquet");
    if (!file) return platform::Err("temp file: " + file.message());
    const std::string sql =
        fmt::format("COPY (SELECT {} FROM {}) TO {} (FORMAT PARQUET)", select,
                    source->materialized() ? "data_rw" : "data",
                    platform::duck::quote_literal(path_to_utf8(file->path())));
    // The file goes with `file` whatever happens from here on.
    if (auto done = source->execute_batch(sql); !done) return platform::Err(done.message());
    auto bytes = platform::read_file_bytes(file->path());
    if (!bytes) return platform::Err("read parquet: " + bytes.error().message);
    return std::move(*bytes);
}

platform::Result<SheetSaveState> DataTable::save_state(std::string_view name) const {
    SheetSaveState s;
    s.name = std::string(name);
    if (view.cursor) {
        s.cursor_row = view.cursor->row;
        s.cursor_col = view.cursor->col;
    }
    s.col_widths = view.col_widths;
    s.visible_rows = view.visible_rows;
    s.visible_cols = view.visible_cols.to_vector();
    s.hidden_rows.assign(view.hidden_rows.begin(), view.hidden_rows.end());
    std::sort(s.hidden_rows.begin(), s.hidden_rows.end());

    // The grid: the data set's rows, or a plain sheet's rows up to its last
    // text or spilled cell, with the texts, spilled values and array
    // anchors' first values laid over them.
    if (data.dataset) {
        s.headers = data.dataset->column_names;
        s.rows = data.dataset->rows;
    } else {
        s.headers = view.column_names;
        uint64_t count = 0;
        for (const auto& [cell, text] : *content.cell_texts) count = std::max(count, cell.row + 1);
        for (const auto& [cell, anchor] : *spill.spill_anchors) count = std::max(count, cell.row + 1);
        s.rows.assign(count, std::vector<std::string>(s.headers.size()));
    }
    const auto slot = [&](const Cell& c) -> std::string* {
        if (c.row >= s.rows.size() || c.col >= s.rows[c.row].size()) return nullptr;
        return &s.rows[c.row][c.col];
    };
    for (const auto& [cell, text] : *content.cell_texts) {
        if (std::string* t = slot(cell)) *t = text;
    }
    for (const auto& [cell, anchor] : *spill.spill_anchors) {
        std::string* t = slot(cell);
        auto v = content.cell_values->find(cell);
        if (t && t->empty() && v != content.cell_values->end()) *t = v->second.display(*content.formula_result_strings);
    }
    for (const auto& [anchor, entry] : spill.formula_cache) {
        s.array_blocks.push_back(ArrayBlockRecord{anchor.row, anchor.col, entry});
        // A drawn block's anchor saves its first value; a dynamic array's
        // anchor keeps its formula.
        if (entry.kind == "DYN_ARRAY" || entry.display.empty()) continue;
        if (std::string* t = slot(anchor)) *t = entry.display;
    }
    std::sort(s.array_blocks.begin(), s.array_blocks.end(), [](const ArrayBlockRecord& a, const ArrayBlockRecord& b) {
        return cell_before(Cell{a.row, a.col}, Cell{b.row, b.col});
    });

    if (format.style_sheet) s.style_sheet = *format.style_sheet;
    s.cell_styles = *format.cell_styles;
    s.row_styles = *format.row_styles;
    s.col_styles = *format.col_styles;
    for (EmbeddedPivot pivot : view.embedded_pivots) {
        pivot.output_rows = 0;
        pivot.output_cols = 0;
        s.embedded_pivots.push_back(pivot);
    }
    for (const sheetcore::MergeRange& m : format.merges->ranges()) s.merges.push_back(m);
    std::sort(s.merges.begin(), s.merges.end(), [](const auto& a, const auto& b) {
        return cell_before(Cell{a.row, a.col}, Cell{b.row, b.col});
    });
    s.conditional_rules = *conditional.conditional_rules;
    s.validations = *editing_state(*this).validation.rules;
    for (const auto& [cell, link] : *links.hyperlinks) s.hyperlinks.push_back({cell.row, cell.col, link.target, link.tooltip});
    std::sort(s.hyperlinks.begin(), s.hyperlinks.end(), [](const auto& a, const auto& b) {
        return cell_before(Cell{a.row, a.col}, Cell{b.row, b.col});
    });
    if (filter.filter_enabled) {
        SheetFilterState f;
        f.header_row = filter.header_row.value_or(0);
        f.data_end_row = filter.data_end_row.value_or(0);
        f.filter_cols = *filter.filter_cols;
        for (const auto& [col, column] : *filter.columns) {
            if (column.chosen) f.columns[col].assign(column.chosen->begin(), column.chosen->end());
        }
        s.filter_state = std::move(f);
    }
    s.cell_texts = content.cell_texts;
    s.frozen_rows = view.frozen_rows;
    s.frozen_cols = view.frozen_cols;
    s.scroll_x = view.scroll_offset[0];

    // A Data View's data is the relation; a project written without it
    // would keep one window of rows, so a failed export fails the save.
    if (data.dataset && data.dataset->data_view && data.dataset->lazy_source) {
        auto bytes = export_parquet();
        if (!bytes) return platform::Err("save_state: " + bytes.message());
        s.parquet = std::move(*bytes);
    }
    return s;
}

namespace {

// FNV-1a over the bytes fed in; the mark only has to change when its
// inputs do, it is never stored.
struct MarkHash {
    uint64_t h = 14695981039346656037ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    void add_text(std::string_view s) {
        add(s.size());
        bytes(s.data(), s.size());
    }
};

// The hash of one element, for the sets and maps whose order says nothing.
template <class T>
uint64_t element_hash(const T& v) {
    MarkHash m;
    m.add(v);
    return m.h;
}

}  // namespace

uint64_t DataTable::save_mark() const {
    MarkHash m;
    m.add(content.change_counter);
    m.add(history.revision);
    // What changes without an undo step: the column widths, the row
    // heights, hidden and frozen rows and columns.
    m.add(view.col_widths.size());
    if (!view.col_widths.empty()) m.bytes(view.col_widths.data(), view.col_widths.size() * sizeof(float));
    m.add(view.row_height);
    uint64_t unordered = 0;
    for (const auto& [row, h] : view.row_heights) unordered += element_hash(row) * 31 + element_hash(h);
    m.add(unordered);
    unordered = 0;
    for (uint64_t r : view.hidden_rows) unordered += element_hash(r);
    m.add(unordered);
    unordered = 0;
    for (uint64_t c : view.hidden_cols) unordered += element_hash(c);
    m.add(unordered);
    m.add(view.frozen_rows);
    m.add(view.frozen_cols);
    // The autofilter: on or off, its rows, its columns and each column's
    // chosen values.
    m.add(filter.filter_enabled);
    m.add(filter.header_row.value_or(UINT64_MAX));
    m.add(filter.data_end_row.value_or(UINT64_MAX));
    for (uint64_t c : *filter.filter_cols) m.add(c);
    for (const auto& [col, column] : *filter.columns) {
        if (!column.chosen) continue;
        m.add(col);
        m.add(column.chosen->size());
        for (const std::string& v : *column.chosen) m.add_text(v);
    }
    // Pivots by their place; their computed output is not saved.
    for (const EmbeddedPivot& p : view.embedded_pivots) {
        m.add_text(p.id);
        m.add(p.anchor_row);
        m.add(p.anchor_col);
    }
    for (const EmbeddedPlot& p : plots.list) {
        m.add(p.id);
        m.add_text(p.source);
        m.add(p.anchor_row);
        m.add(p.anchor_col);
        m.add(p.offset_x);
        m.add(p.offset_y);
        m.add(p.width);
        m.add(p.height);
        m.add(p.z_order);
        m.add_text(p.theme_id.value_or(""));
    }
    // Styles and merges change through undo steps; rules and links may be
    // set without one, and their shared lists are replaced whole on every
    // change (copy on write).
    // An empty list counts as none, whichever object holds it (the edit
    // state that holds the validations is made on first use).
    auto list = [&](const auto& shared) { m.add(shared && !shared->empty() ? static_cast<const void*>(shared.get()) : nullptr); };
    list(conditional.conditional_rules);
    list(editing_state(*this).validation.rules);
    list(links.hyperlinks);
    return m.h;
}

}  // namespace datatable
