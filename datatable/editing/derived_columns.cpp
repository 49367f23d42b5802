// Derived columns of a Data View sheet: definition, evaluation over the
// window's base, the texts of a new window, and the cascade removal.
#include "datatable/editing/derived_columns.h"

#include "datatable/data_table.h"
#include "datatable/dataset/derived_column.h"
#include "datatable/dataset/kind_inference.h"
#include "datatable/model/cell_texts.h"
#include "formula/parser.h"
#include "platform/core/log.h"
#include "sheetcore/ascii.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

namespace datatable {

namespace {

constexpr const char* kDerivedColumnsLog = "datatable";
constexpr uint64_t kRowsWithoutDataSet = 10'000;

// The texts of `count` rows from grid row `start`, as the column's map.
std::unordered_map<uint64_t, std::string> texts_from(uint64_t start, std::vector<std::string> values) {
    std::unordered_map<uint64_t, std::string> texts;
    texts.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) texts.emplace(start + i, std::move(values[i]));
    return texts;
}

// The refusal of a formula that names two rows of one column (=A3-A2,
// =A3/$A$2): in row scope both would read the same row, a column of zeros
// or ones where the user asked for differences or ratios. None for a
// formula that may be row scope.
std::optional<DerivedColumnError> mixed_rows_refusal(const formula::Expr& expr) {
    std::unordered_map<uint64_t, uint64_t> row_of_col;
    std::vector<const formula::Expr*> todo{&expr};
    while (!todo.empty()) {
        const formula::Expr* e = todo.back();
        todo.pop_back();
        if (const auto* c = e->get_if<formula::Expr::CellRef>()) {
            const auto [at, fresh] = row_of_col.emplace(c->col, c->row);
            if (!fresh && at->second != c->row) {
                return DerivedColumnError{DerivedColumnError::UnsupportedShape{
                    "references to different rows of one column in a row-scope derived column"}};
            }
        }
        formula::for_each_child(*e, [&](const formula::Box<formula::Expr>& child) { todo.push_back(child.get()); });
    }
    return std::nullopt;
}

// The columns of texts whose cells in the rows the data set holds read as
// dates, as the sheet would read them: each column's kind told by its
// shapes, and only ISO dates, the form DuckDB reads as a DATE.
std::vector<uint64_t> date_text_columns(const Dataset& dataset, const DerivedColumnScope& scope) {
    std::vector<uint64_t> out;
    const size_t first = dataset.first_window_row == 0 ? 1 : 0;
    const std::vector<sheetcore::ColumnKind> kinds = infer_column_kinds(scope.data_column_names, dataset.rows, first);
    for (uint64_t col = 0; col < kinds.size(); ++col) {
        if (kinds[col] != sheetcore::ColumnKind::Date || !scope.is_text_column(col)) continue;
        bool iso = true;
        for (size_t r = first; r < dataset.rows.size() && iso; ++r) {
            if (col >= dataset.rows[r].size()) continue;
            const std::string_view t = sheetcore::trim_ascii(dataset.rows[r][col]);
            iso = t.empty() || (t.size() == 10 && t[4] == '-' && t[7] == '-');
        }
        if (iso) out.push_back(col);
    }
    return out;
}

// What the translator knows of the sheet's columns: the relation's names
// and types, and the SQL of every derived column defined now.
DerivedColumnScope derived_scope(const DatasetLink& data) {
    DerivedColumnScope scope;
    if (data.dataset) {
        scope.data_column_names =
            data.dataset->lazy_source ? data.dataset->lazy_source->column_names() : data.dataset->column_names;
        scope.data_column_types = data.dataset->column_types;
        scope.date_text_columns = date_text_columns(*data.dataset, scope);
    }
    for (const auto& [c, def] : *data.derived_columns) scope.derived_sql.emplace(c, def.sql);
    return scope;
}

}  // namespace

std::string derived_column_name(uint64_t col) { return "derived_" + sheetcore::ascii_lowercase(column_label(col)); }

std::optional<DerivedColumn> remove_derived_column(DerivedColumns& columns, uint64_t col) {
    auto found = columns.find(col);
    if (found == columns.end()) return std::nullopt;
    DerivedColumn removed = std::move(found->second);
    columns.erase(found);
    return removed;
}

std::vector<uint64_t> derived_cascade(const DerivedColumns& columns, uint64_t col) {
    // Breadth first from col: a column joins once one of its refs has.
    std::vector<uint64_t> order{col};
    std::set<uint64_t> reached{col};
    for (size_t next = 0; next < order.size(); ++next) {
        for (const auto& [other, def] : columns) {
            if (reached.count(other)) continue;
            if (std::binary_search(def.refs.begin(), def.refs.end(), order[next])) {
                reached.insert(other);
                order.push_back(other);
            }
        }
    }
    // Dependents first, col itself last.
    std::rotate(order.begin(), order.begin() + 1, order.end());
    return order;
}

namespace derived_column {

RowSpan window_rows(const Dataset* dataset) {
    if (!dataset) return {1, kRowsWithoutDataSet};
    RowSpan span{dataset->first_window_row, dataset->rows.size()};
    if (span.start_row == 0) {
        span.start_row = 1;
        span.row_count = span.row_count > 0 ? span.row_count - 1 : 0;
    }
    if (span.row_count == 0) span.row_count = 1;
    return span;
}

platform::Result<uint64_t> evaluate_sql(DataTable& table, uint64_t col, uint64_t start_row, uint64_t row_count) {
    auto def = table.data.derived_columns->find(col);
    if (def == table.data.derived_columns->end()) return platform::Err("no derived column at index " + std::to_string(col));
    if (!table.data.dataset) return platform::Err("sheet has no dataset (not in data-view mode)");
    const std::shared_ptr<LazySource>& source = table.data.dataset->lazy_source;
    if (!source) return platform::Err("sheet is not backed by a lazy DuckDB source (try data-view mode)");
    if (row_count == 0) return uint64_t{0};

    const uint64_t offset = start_row > 0 ? start_row - 1 : 0;
    WindowSelect select{false, {derived_select_item(def->second.sql)}};
    auto rows = source->with_reading_connection(
        [&](duckdb_connection con) { return fetch_window_rows(con, *source, offset, row_count, select); });
    if (!rows) return platform::Err(derived_failure_text(rows.error()));

    std::vector<std::string> values;
    values.reserve(rows->size());
    for (TextRow& row : *rows) values.push_back(row.empty() ? std::string() : std::move(row[0]));
    const uint64_t read = values.size();
    DerivedColumns& columns = make_exclusive(table.data.derived_columns);
    columns[col].texts = texts_from(std::max<uint64_t>(start_row, 1), std::move(values));
    ++table.content.change_counter;
    return read;
}

}  // namespace derived_column

namespace {

// Computes `cols` again for the rows of the window shown. A column that
// fails keeps no rows: those computed before would show what it no longer
// reads.
template <class Columns>
void evaluate_for_window(DataTable& table, const Columns& cols) {
    const derived_column::RowSpan span = derived_column::window_rows(table.data.dataset.get());
    for (uint64_t col : cols) {
        auto done = derived_column::evaluate_sql(table, col, span.start_row, span.row_count);
        if (done) continue;
        make_exclusive(table.data.derived_columns)[col].texts.clear();
        VX_LOG_WARN(kDerivedColumnsLog, "derived column at col={} failed to refresh for window [{}..+{}]: {}", col,
                    span.start_row, span.row_count, done.message());
    }
}

}  // namespace

platform::Result<uint64_t, DerivedColumnError> DataTable::materialize_derived_column(uint64_t col,
                                                                                   std::string_view formula,
                                                                                   std::string name) {
    using E = DerivedColumnError;
    std::string_view body = formula;
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    auto parsed = formula::parse(body);
    if (!parsed) return E{E::UnsupportedShape{"parse failed"}};

    if (auto refused = mixed_rows_refusal(*parsed)) return *refused;
    std::vector<uint64_t> refs;
    derived_column::collect_column_refs(*parsed, refs);
    std::sort(refs.begin(), refs.end());
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());

    // A redefinition reads its own column through the old definition.
    const DerivedColumnScope scope = derived_scope(data);
    auto sql = derived_column::translate(*parsed, scope);
    if (!sql) return sql.error();

    DerivedColumn def;
    def.formula = std::string(formula);
    def.name = std::move(name);
    def.sql = std::move(sql).value();
    def.refs = std::move(refs);

    // The column's own entries give way to the derived values. Only the
    // entries there are visited, never every row of the sheet.
    std::vector<Cell> texts_there, values_there, spilled_there;
    for (const auto& [cell, text] : *content.cell_texts)
        if (cell.col == col) texts_there.push_back(cell);
    for (const auto& [cell, value] : *content.cell_values)
        if (cell.col == col) values_there.push_back(cell);
    for (const auto& [cell, anchor] : *spill.spill_anchors)
        if (cell.col == col) spilled_there.push_back(cell);
    for (Cell cell : spilled_there) detach_spilled_cell(cell);
    if (!texts_there.empty()) {
        CellTextMap& texts = texts_mut();
        for (Cell cell : texts_there) {
            const bool was_formula = !texts[cell].empty() && texts[cell].front() == '=';
            texts.erase(cell);
            clear_cell_store_text(cell);
            if (was_formula) unregister_formula(cell.row, cell.col);
        }
        content.text_rows_extent.reset();
        content.text_cols_extent.reset();
        ++content.render_generation;
    }
    if (!values_there.empty()) {
        CellValueMap& values = values_mut();
        for (Cell cell : values_there) values.erase(cell);
    }
    ++content.change_counter;

    const std::string logged_sql = def.sql;
    make_exclusive(data.derived_columns)[col] = std::move(def);

    const derived_column::RowSpan span = derived_column::window_rows(data.dataset.get());
    auto done = derived_column::evaluate_sql(*this, col, span.start_row, span.row_count);
    if (!done) {
        remove_derived_column(make_exclusive(data.derived_columns), col);
        return E{E::UnsupportedShape{done.message()}};
    }
    VX_LOG_INFO(kDerivedColumnsLog, "derived column at col={} materialized {} rows via SQL: {}", col, *done, logged_sql);
    retranslate_derived_readers(col);
    edit.modified = true;
    return *done;
}

void DataTable::retranslate_derived_readers(uint64_t col) {
    std::vector<uint64_t> readers = derived_cascade(*data.derived_columns, col);
    readers.pop_back();  // col itself
    // A reader that names its own column read its earlier definition, which
    // its formula alone cannot give again: it keeps its SQL.
    std::erase_if(readers, [&](uint64_t r) {
        const std::vector<uint64_t>& refs = data.derived_columns->at(r).refs;
        return std::binary_search(refs.begin(), refs.end(), r);
    });
    // Each pass translates every reader over the SQL the others have now;
    // a reader of a reader settles within as many passes as there are.
    std::set<uint64_t> changed;
    for (size_t pass = 0; pass <= readers.size(); ++pass) {
        bool any = false;
        for (uint64_t r : readers) {
            const DerivedColumn& def = data.derived_columns->at(r);
            std::string_view body = def.formula;
            if (!body.empty() && body.front() == '=') body.remove_prefix(1);
            auto parsed = formula::parse(body);
            if (!parsed) continue;
            auto sql = derived_column::translate(*parsed, derived_scope(data));
            if (!sql || *sql == def.sql) continue;
            make_exclusive(data.derived_columns)[r].sql = std::move(sql).value();
            changed.insert(r);
            any = true;
        }
        if (!any) break;
    }
    evaluate_for_window(*this, changed);
}

void DataTable::remove_derived_column_cascade(uint64_t col) {
    if (!data.derived_columns->count(col)) return;
    const std::vector<uint64_t> order = derived_cascade(*data.derived_columns, col);
    DerivedColumns& columns = make_exclusive(data.derived_columns);
    for (uint64_t c : order) remove_derived_column(columns, c);
    ++content.change_counter;
    ++content.render_generation;
    edit.modified = true;
}

void DataTable::refresh_derived_texts() {
    std::vector<uint64_t> cols;
    for (const auto& [col, def] : *data.derived_columns) cols.push_back(col);
    if (cols.empty()) return;
    evaluate_for_window(*this, cols);
    ++content.change_counter;
    ++content.render_generation;
}

void DataTable::install_derived_window(
    uint64_t start, const std::vector<std::pair<uint64_t, std::string>>& asked,
    std::vector<std::pair<uint64_t, platform::Result<std::vector<std::string>>>> computed) {
    if (data.derived_columns->empty()) return;
    const derived_column::RowSpan span = derived_column::window_rows(data.dataset.get());
    const auto refresh_failed = [&](uint64_t col, const std::string& text) {
        VX_LOG_WARN(kDerivedColumnsLog, "derived column at col={} failed to refresh for window [{}..+{}]: {}", col,
                    span.start_row, span.row_count, text);
    };
    std::vector<uint64_t> late;
    {
        DerivedColumns& columns = make_exclusive(data.derived_columns);
        for (auto& [col, def] : columns) {
            const auto was_asked =
                std::find(asked.begin(), asked.end(), std::pair<uint64_t, std::string>(col, def.sql)) != asked.end();
            auto result = std::find_if(computed.begin(), computed.end(), [&](const auto& c) { return c.first == col; });
            if (!was_asked || result == computed.end()) {
                late.push_back(col);
                continue;
            }
            if (result->second) {
                def.texts = texts_from(start == 0 ? 1 : start, std::move(result->second).value());
            } else {
                // The rows of the old window would belong to other records.
                def.texts.clear();
                refresh_failed(col, result->second.message());
            }
        }
    }
    // Defined or redefined while the fetch ran: computed here, once.
    for (uint64_t col : late) {
        auto done = derived_column::evaluate_sql(*this, col, span.start_row, span.row_count);
        if (!done) {
            make_exclusive(data.derived_columns)[col].texts.clear();
            refresh_failed(col, done.message());
        }
    }
    ++content.change_counter;
    ++content.render_generation;
}

}  // namespace datatable
