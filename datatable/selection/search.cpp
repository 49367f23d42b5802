// Find over the shown cells of a sheet, replacement of a match, and the
// Data View search through SQL with its generations.

#include "datatable/selection/search.h"

#include "datatable/data_table.h"
#include "formula-vm/functions/regex.h"
#include "formula-vm/text.h"
#include "platform/duckdb/duck.h"

#include <fmt/format.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <charconv>

namespace datatable {

using platform::duck::quote_identifier;

namespace {

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

bool cell_text_matches(std::string_view text, std::string_view query, const FindOptions& options) {
    if (text.empty()) return false;
    if (options.use_pattern) return options.pattern && options.pattern->matches(text);
    if (options.match_case) return options.whole_cell ? text == query : text.find(query) != std::string_view::npos;
    // An ASCII text lower-cases byte by byte: compared in place, without
    // building the lower-cased copy.
    if (is_ascii(text)) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        const auto equal_at = [&](size_t at) {
            for (size_t k = 0; k < query.size(); ++k)
                if (lower(text[at + k]) != query[k]) return false;
            return true;
        };
        if (options.whole_cell) return text.size() == query.size() && equal_at(0);
        if (query.size() > text.size()) return false;
        for (size_t at = 0; at + query.size() <= text.size(); ++at)
            if (lower(text[at]) == query[0] && equal_at(at)) return true;
        return query.empty();
    }
    const std::string lower = vm::unicode_lower(text);
    return options.whole_cell ? lower == query : lower.find(query) != std::string::npos;
}

std::optional<std::pair<size_t, size_t>> first_match_in_cell_text(std::string_view text, std::string_view query,
                                                                   const FindOptions& options) {
    if (options.use_pattern) return std::nullopt;
    if (options.whole_cell) return std::pair<size_t, size_t>{0, text.size()};
    if (query.empty()) return std::nullopt;
    if (options.match_case) {
        const size_t at = text.find(query);
        if (at == std::string_view::npos) return std::nullopt;
        return std::pair<size_t, size_t>{at, at + query.size()};
    }
    // Windows of as many characters as the query has, each lower-cased on
    // its own: lower-casing may change a text's length, so the match is
    // looked for window by window rather than in the folded whole.
    const std::string lower_query = vm::unicode_lower(query);
    const uint64_t n = vm::char_count(query);
    for (size_t start = 0; start < text.size();) {
        const std::string_view rest = text.substr(start);
        const size_t width = vm::byte_offset_of_char(rest, n);
        if (vm::unicode_lower(rest.substr(0, width)) == lower_query) return std::pair<size_t, size_t>{start, start + width};
        size_t len = 1;
        (void)vm::decode_utf8(text, start, len);
        start += std::max<size_t>(len, 1);
    }
    return std::nullopt;
}

std::string replace_in_cell_text(std::string_view text, std::string_view query, std::string_view replacement,
                                 const FindOptions& options) {
    if (options.use_pattern) {
        if (!options.pattern) return std::string(text);
        return options.pattern->replace_nth(text, replacement, 1);
    }
    const std::optional<std::pair<size_t, size_t>> match = first_match_in_cell_text(text, query, options);
    if (!match) return std::string(text);
    return std::string(text.substr(0, match->first)) + std::string(replacement) + std::string(text.substr(match->second));
}

std::string replace_in_cell_input(std::string_view input, std::string_view query, std::string_view replacement,
                                  const FindOptions& options) {
    if (!input.empty() && input.front() == '=') return std::string(input);
    return replace_in_cell_text(input, query, replacement, options);
}

namespace {

void reset_hits(SearchState& search) {
    search.search_hits.clear();
    search.search_hit_set = std::make_shared<CellSet>();
    search.search_truncated = false;
    search.current_hit = 0;
    search.search_error.reset();
}

void install_hits(SearchState& search, std::vector<Cell> hits) {
    search.search_truncated = hits.size() > kMaxSearchHits;
    if (search.search_truncated) hits.resize(kMaxSearchHits);
    auto set = std::make_shared<CellSet>(hits.begin(), hits.end());
    search.search_hits = std::move(hits);
    search.search_hit_set = std::move(set);
    search.current_hit = 0;
}

bool search_cell_before(const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; }

// One more hit than is kept tells that the search was cut.
constexpr size_t kKeptHits = kMaxSearchHits + 1;
// Up to this many shown columns, rows in a listed order are searched column
// by column; past it (a cell far to the right) only the cells present are.
constexpr uint64_t kDenseFindCols = 16'384;
// From this many texts on, a search splits the text map over the workers.
constexpr size_t kParallelFindTexts = 50'000;

// The hits cut to the kKeptHits earliest in reading order, in no order.
void keep_earliest_hits(std::vector<Cell>& hits) {
    if (hits.size() <= kKeptHits) return;
    std::nth_element(hits.begin(), hits.begin() + (kKeptHits - 1), hits.end(), search_cell_before);
    hits.resize(kKeptHits);
}

std::vector<Cell> joined_hits(std::vector<Cell> a, std::vector<Cell> b) {
    if (a.empty()) return b;
    a.insert(a.end(), b.begin(), b.end());
    keep_earliest_hits(a);
    return a;
}

}  // namespace

void DataTable::find_all(std::string_view query, const FindOptions& options) {
    reset_hits(search);
    // A Data View search still running lands nothing after this one.
    ++search.search_generation;
    if (search.sql_search) search.sql_search->supersede(search.search_generation);
    if (query.empty()) return;
    const std::string folded = options.match_case || options.use_pattern ? std::string(query)
                                                                          : vm::unicode_lower(query);
    // A cell under a merge, not its anchor, shows nothing: a text kept there
    // (a workbook's, a data set's) is not a hit, or a step would land on a
    // cell nobody sees and a replacement change it unseen.
    const sheetcore::MergeMap& merges = *format.merges;
    const auto under_merge = [&](uint64_t row, uint64_t col) { return !merges.empty() && merges.is_merged(row, col); };
    const auto matches = [&](uint64_t row, uint64_t col) {
        return !under_merge(row, col) && cell_text_matches(cell_input_text(row, col), folded, options);
    };

    // The shown cells from row `first_row` on, where the rows are in their
    // natural order: the rows of an in-memory data set in row order, then
    // the cells with a text, a spilled value or a derived column's text
    // outside those rows; none in a hidden column (a step would land on a
    // cell nobody sees, and a replacement change it unseen). The kKeptHits
    // earliest in reading order, sorted.
    const auto natural_order_hits = [&](uint64_t first_row) {
        const auto shown = [&](const Cell& c) {
            return c.row >= first_row && !view.hidden_cols.count(c.col) && !under_merge(c.row, c.col);
        };
        std::vector<Cell> hits;
        const Dataset* dataset = data.dataset.get();
        const bool in_memory = dataset && !dataset->lazy_source;
        const auto in_dataset = [&](const Cell& c) {
            return in_memory && c.row < dataset->rows.size() && c.col < dataset->rows[c.row].size();
        };
        bool full = false;
        if (in_memory) {
            for (uint64_t row = first_row; row < dataset->rows.size() && !full; ++row) {
                for (uint64_t col = 0; col < dataset->rows[row].size(); ++col) {
                    if (!shown(Cell{row, col}) || !matches(row, col)) continue;
                    hits.push_back(Cell{row, col});
                    if ((full = hits.size() > kMaxSearchHits)) break;
                }
            }
        }
        if (full) return hits;
        // The texts lie in hash order, so no prefix of them holds the first
        // hits in reading order: every text is tested and the earliest hits
        // are kept. A cell's own text is what the editor shows for it, so
        // the texts are tested as they stand. A large map's chunks are
        // tested on the worker pool (its lists of nodes are walked at once
        // instead of one cache miss after another).
        const CellTextMap& texts = *content.cell_texts;
        const auto scan = [&](size_t first, size_t last) {
            std::vector<Cell> found;
            for (size_t b = first; b < last; ++b) {
                for (auto it = texts.begin(b); it != texts.end(b); ++it) {
                    if (in_dataset(it->first) || !shown(it->first) ||
                        !cell_text_matches(it->second, folded, options))
                        continue;
                    found.push_back(it->first);
                    if (found.size() >= 2 * kKeptHits) keep_earliest_hits(found);
                }
            }
            keep_earliest_hits(found);
            return found;
        };
        std::vector<Cell> from_texts;
        if (texts.size() >= kParallelFindTexts) {
            from_texts = tbb::parallel_reduce(
                tbb::blocked_range<size_t>(0, texts.bucket_count()), std::vector<Cell>(),
                [&](const tbb::blocked_range<size_t>& chunks, std::vector<Cell> found) {
                    return joined_hits(std::move(found), scan(chunks.begin(), chunks.end()));
                },
                joined_hits);
        } else {
            from_texts = scan(0, texts.bucket_count());
        }
        hits = joined_hits(std::move(hits), std::move(from_texts));
        // The spilled and derived cells without a text of their own, each
        // once.
        CellSet seen;
        const auto visit = [&](const Cell& c) {
            if (in_dataset(c) || texts.contains(c) || !shown(c) || !seen.insert(c).second) return;
            if (!matches(c.row, c.col)) return;
            hits.push_back(c);
            if (hits.size() >= 2 * kKeptHits) keep_earliest_hits(hits);
        };
        for (const auto& [cell, anchor] : *spill.spill_anchors) visit(cell);
        for (const auto& [col, derived] : *data.derived_columns)
            for (const auto& [row, text] : derived.texts) visit(Cell{row, col});
        keep_earliest_hits(hits);
        std::sort(hits.begin(), hits.end(), search_cell_before);
        return hits;
    };

    if (view.visible_rows.empty()) {
        install_hits(search, natural_order_hits(0));
        return;
    }
    // The listed rows of a sheet used far to the right: the cells that can
    // show a text (their own, a spilled value, a derived column's, an
    // in-memory data set's) in those rows and the shown columns, in display
    // order, rather than every shown column of every row.
    const auto listed_rows_sparse_hits = [&](const auto& test) {
        std::unordered_map<uint64_t, uint64_t> row_position;
        row_position.reserve(view.visible_rows.size());
        for (uint64_t i = 0; i < view.visible_rows.size(); ++i) row_position.emplace(view.visible_rows[i], i);
        struct Found {
            uint64_t row_pos, col_pos;
            Cell cell;
        };
        std::vector<Found> found;
        CellSet seen;
        const auto visit = [&](const Cell& c) {
            const auto r = row_position.find(c.row);
            if (r == row_position.end()) return;
            const std::optional<uint64_t> p = view.visible_cols.position_of(c.col);
            if (!p || !seen.insert(c).second || !test(c.row, c.col)) return;
            found.push_back(Found{r->second, *p, c});
        };
        for (const auto& entry : *content.cell_texts) visit(entry.first);
        for (const auto& [cell, anchor] : *spill.spill_anchors) visit(cell);
        for (const auto& [col, derived] : *data.derived_columns)
            for (const auto& [row, text] : derived.texts) visit(Cell{row, col});
        if (const Dataset* dataset = data.dataset.get(); dataset && !dataset->lazy_source)
            for (uint64_t row : view.visible_rows)
                if (row < dataset->rows.size())
                    for (uint64_t col = 0; col < dataset->rows[row].size(); ++col) visit(Cell{row, col});
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            return a.row_pos != b.row_pos ? a.row_pos < b.row_pos : a.col_pos < b.col_pos;
        });
        std::vector<Cell> out;
        for (const Found& f : found) {
            out.push_back(f.cell);
            if (out.size() > kMaxSearchHits) break;
        }
        return out;
    };
    // Hidden, filtered or sorted rows: the listed rows in display order,
    // each over the visible columns; past the list's last row the grid goes
    // on row by row, so those rows follow in their natural order.
    std::vector<Cell> hits;
    const bool lazy = data.dataset && data.dataset->lazy_source;
    if (view.visible_cols.size() > kDenseFindCols && !lazy) {
        hits = listed_rows_sparse_hits(matches);
    } else {
        for (uint64_t row : view.visible_rows) {
            for (uint64_t col : view.visible_cols) {
                if (!matches(row, col)) continue;
                hits.push_back(Cell{row, col});
                if (hits.size() > kMaxSearchHits) break;
            }
            if (hits.size() > kMaxSearchHits) break;
        }
    }
    if (hits.size() <= kMaxSearchHits) {
        const uint64_t last = *std::max_element(view.visible_rows.begin(), view.visible_rows.end());
        const std::vector<Cell> after = natural_order_hits(last + 1);
        hits.insert(hits.end(), after.begin(), after.end());
    }
    install_hits(search, std::move(hits));
}

// ---------------------------------------------------------------------------
// Data View search

void SqlSearchControl::supersede(uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex);
    newest = std::max(newest, generation);
    // `running` is set and cleared under this lock while the statement's
    // connection lock is held, so the interrupt meets that statement alone.
    if (running != 0 && running < generation && running_source) running_source->interrupt();
}

namespace {

std::string doubled_quotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string like_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// A name for an added column that no column of the source has (DuckDB
// compares names without regard to ASCII case).
std::string fresh_column_name(const LazySource& source, std::string name) {
    const auto taken = [&](const std::string& n) {
        return std::any_of(source.column_names().begin(), source.column_names().end(),
                           [&](const std::string& c) { return vm::ascii_iequal(c, n); });
    };
    for (int i = 2; taken(name); ++i) name = fmt::format("vx_scan_{}", i);
    return name;
}

// The relation's rows with "__abs_row", the grid row each has in the view.
std::string numbered_rows(const LazySource& source) {
    const bool materialized = source.materialized();
    const std::string relation = materialized ? "data_rw" : "data";
    const std::optional<std::string> filter = source.row_filter();
    const std::string where = filter ? " WHERE " + *filter : std::string();
    std::string order = source.order_by_clause(materialized);
    if (order.empty()) {
        return fmt::format("SELECT row_number() OVER () AS \"__abs_row\", * FROM {}{}", relation, where);
    }
    if (materialized) {  // the clause ends in rowid, the stable tie-breaker
        return fmt::format("SELECT row_number() OVER ({}) AS \"__abs_row\", * FROM data_rw{}", order, where);
    }
    // A view has no rowid: ties follow the scan order, numbered first.
    const std::string scan = quote_identifier(fresh_column_name(source, "vx_scan"));
    return fmt::format(
        "SELECT row_number() OVER ({}, {}) AS \"__abs_row\", * FROM "
        "(SELECT *, row_number() OVER () AS {} FROM data) AS data{}",
        order, scan, scan, where);
}

}  // namespace

std::string search_statement(std::string_view query, bool match_case, bool whole_cell, bool use_pattern,
                             const LazySource& source, const std::unordered_set<uint64_t>& hidden) {
    const std::string q = doubled_quotes(query);
    const std::string qlike = like_escaped(q);
    std::string tests;
    const std::string fold = kSearchFoldFunction;
    const std::vector<std::string>& names = source.column_names();
    for (uint64_t col = 0; col < names.size(); ++col) {
        if (hidden.count(col)) continue;
        const std::string& name = names[col];
        const std::string e = "TRY_CAST(" + quote_identifier(name) + " AS TEXT)";
        std::string test;
        if (use_pattern) test = "regexp_matches(" + e + ", '" + q + "')";
        else if (whole_cell && match_case) test = e + " = '" + q + "'";
        else if (whole_cell) test = fold + "(" + e + ") = '" + vm::unicode_lower(q) + "'";
        else if (match_case) test = e + " LIKE '%" + qlike + "%' ESCAPE '\\'";
        else test = fold + "(" + e + ") LIKE '%" + vm::unicode_lower(qlike) + "%' ESCAPE '\\'";
        if (!tests.empty()) tests += "\n   OR ";
        tests += test;
    }
    if (tests.empty()) tests = "FALSE";
    return fmt::format(
        "SELECT CAST(\"__abs_row\" AS VARCHAR) FROM ({}) AS vx_numbered WHERE {} ORDER BY \"__abs_row\" LIMIT {}",
        numbered_rows(source), tests, kMaxSearchHits + 1);
}

platform::Result<std::vector<uint64_t>> build_search_query(std::string_view query, bool match_case,
                                                           bool whole_cell, bool use_pattern,
                                                           const std::shared_ptr<LazySource>& source,
                                                           SqlSearchControl* control, uint64_t generation,
                                                           const std::unordered_set<uint64_t>& hidden) {
    if (query.empty() || !source || source->column_count() == 0) return std::vector<uint64_t>{};
    if (duck_exec::has_nul(query)) return platform::Err("search: the query holds a NUL byte");
    const std::string sql = search_statement(query, match_case, whole_cell, use_pattern, *source, hidden);
    return source->with_reading_connection([&](duckdb_connection con) -> platform::Result<std::vector<uint64_t>> {
        if (control) {
            std::lock_guard<std::mutex> lock(control->mutex);
            if (generation < control->newest) return platform::Err("search: superseded");
            control->running = generation;
            control->running_source = source;
        }
        auto rows = duck_exec::query_text_rows(con, sql);
        if (control) {
            std::lock_guard<std::mutex> lock(control->mutex);
            control->running = 0;
            control->running_source.reset();
        }
        if (!rows) return platform::Err("search: " + rows.message());
        std::vector<uint64_t> numbers;
        numbers.reserve(rows->size());
        for (const TextRow& row : *rows) {
            if (row.empty()) continue;
            uint64_t n = 0;
            const auto [end, ec] = std::from_chars(row[0].data(), row[0].data() + row[0].size(), n);
            if (ec == std::errc() && end == row[0].data() + row[0].size()) numbers.push_back(n);
        }
        return numbers;
    });
}

void DataTable::start_search(std::string query, bool match_case, bool whole_cell, bool use_pattern) {
    reset_hits(search);
    const uint64_t generation = ++search.search_generation;
    if (!search.sql_search) search.sql_search = std::make_shared<SqlSearchControl>();
    search.sql_search->supersede(generation);
    host_->notify();
    if (query.empty() || !data.dataset || !data.dataset->lazy_source) return;
    std::shared_ptr<LazySource> source = data.dataset->lazy_source;
    std::shared_ptr<SqlSearchControl> control = search.sql_search;
    // A hidden column shows no match, as in a sheet in memory.
    std::unordered_set<uint64_t> hidden = view.hidden_cols;
    host_->spawn_background([=, hidden = std::move(hidden)]() -> SheetHost::UiStep {
        auto found = build_search_query(query, match_case, whole_cell, use_pattern, source, control.get(),
                                        generation, hidden);
        return [generation, source, found = std::move(found), query, match_case, whole_cell,
                use_pattern](DataTable& sheet) mutable {
            // Only the newest search over the data set still installed lands.
            if (generation != sheet.search.search_generation || !sheet.data.dataset ||
                sheet.data.dataset->lazy_source != source) {
                return;
            }
            reset_hits(sheet.search);
            if (!found) {
                sheet.search.search_error = found.message();
            } else {
                // The records' rows, a hidden one left out as in memory,
                // and the texts typed into the sheet (notes and formulas
                // beside the data) and the column names, which the
                // statement does not see.
                std::vector<Cell> hits;
                hits.reserve(std::min<size_t>(found->size(), kMaxSearchHits + 1));
                // A record's hit names its row at the first column; with
                // that column hidden, at the first one shown, or a step
                // would put the cursor on a cell nobody sees (and the
                // formula bar would edit it).
                const uint64_t row_col = sheet.view.hidden_cols.count(0) ? data_col_at(sheet.view, 0) : 0;
                for (uint64_t row : *found)
                    if (!sheet.view.hidden_rows.count(row)) hits.push_back(Cell{row, row_col});
                if (!use_pattern) {
                    const std::string folded = match_case ? query : vm::unicode_lower(query);
                    const FindOptions options{match_case, whole_cell, false, nullptr};
                    const sheetcore::MergeMap& merges = *sheet.format.merges;
                    const auto shown = [&](const Cell& c) {
                        return !sheet.view.hidden_cols.count(c.col) && !sheet.view.hidden_rows.count(c.row) &&
                               (merges.empty() || !merges.is_merged(c.row, c.col));
                    };
                    for (const auto& [cell, text] : *sheet.content.cell_texts)
                        if (shown(cell) && cell_text_matches(text, folded, options)) hits.push_back(cell);
                    // The header row shows the column names, which a sheet
                    // in memory finds in its first row.
                    const std::vector<std::string> header = source->header_names();
                    for (uint64_t col = 0; col < header.size(); ++col) {
                        const Cell cell{0, col};
                        if (!sheet.content.cell_texts->contains(cell) && shown(cell) &&
                            cell_text_matches(header[col], folded, options))
                            hits.push_back(cell);
                    }
                    for (const auto& [cell, anchor] : *sheet.spill.spill_anchors)
                        if (!sheet.content.cell_texts->contains(cell) && shown(cell) &&
                            cell_text_matches(sheet.cell_input_text(cell.row, cell.col), folded, options))
                            hits.push_back(cell);
                    keep_earliest_hits(hits);
                    std::sort(hits.begin(), hits.end(), search_cell_before);
                }
                install_hits(sheet.search, std::move(hits));
            }
            sheet.host().notify();
        };
    });
}

}  // namespace datatable
