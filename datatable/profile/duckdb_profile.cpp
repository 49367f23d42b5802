// Column profiles and cross-column sections of Data View sheets through SQL.
#include "datatable/profile/duckdb_profile.h"

#include "datatable/data_table.h"
#include "datatable/profile/profile_query.h"
#include "datatable/profile/quick_sections.h"
#include "formula-vm/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

namespace datatable {
namespace {

using profile::quote_identifier;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows of a statement, none when it fails. A column's own statements
// pass `failure`, which keeps the first failure's message for the column's
// notes: a profile whose figures could not be read says so rather than
// showing its defaults as if they had been counted.
std::vector<std::vector<std::string>> rows_of(LazySource& source, const std::string& sql,
                                              std::string* failure = nullptr) {
    auto result = profile::query_text_rows(source, sql);
    if (!result) {
        if (failure && failure->empty()) *failure = result.message();
        return {};
    }
    return std::move(result->rows);
}

std::optional<int64_t> read_int(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::optional<double> read_float(std::string_view text) { return vm::parse_decimal(text); }

const std::string* cell(const std::vector<std::vector<std::string>>& rows, size_t col) {
    if (rows.empty() || col >= rows.front().size()) return nullptr;
    return &rows.front()[col];
}

double float_or(const std::vector<std::vector<std::string>>& rows, size_t col, double fallback) {
    const std::string* t = cell(rows, col);
    if (!t) return fallback;
    return read_float(*t).value_or(fallback);
}

// The first value read as a finite float.
std::optional<double> finite_first(const std::vector<std::vector<std::string>>& rows) {
    const std::string* t = cell(rows, 0);
    if (!t) return std::nullopt;
    auto x = read_float(*t);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
}

// A value of a numeric column as the in-memory sections read it: a number,
// or NULL for a text that is none (one past the kind sample, say). Pairs
// are the rows where both values are finite numbers, as in memory; a plain
// CAST would fail the whole statement on the first word and leave the
// section empty.
std::string number_of(const std::string& column) { return "TRY_CAST(" + column + " AS DOUBLE)"; }

// The white space a text is trimmed of in memory (vm::trim_unicode), as
// the character list of DuckDB's trim.
const std::string& white_space_list() {
    static const std::string list = [] {
        std::vector<int> points = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680};
        for (int c = 0x2000; c <= 0x200A; ++c) points.push_back(c);
        for (int c : {0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) points.push_back(c);
        // The characters themselves, in UTF-8, between quotes.
        std::string out = "'";
        for (int c : points) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out + "'";
    }();
    return list;
}

// A column as a profile reads it: the values of a text column trimmed of
// white space, and a blank one as NULL, as the in-memory profile reads the
// texts a sheet shows (a CSV field of spaces is an empty cell, " a" the
// value a, " 3 " the number 3); any other column as stored.
std::string cell_of(const std::string& quoted, std::string_view type) {
    if (type != "VARCHAR") return quoted;
    // Most texts begin and end with a printable ASCII character: they are
    // taken as they are, without the trim's look at every character.
    return "CASE WHEN ord(" + quoted + ") BETWEEN 33 AND 126 AND ord(" + quoted + "[-1]) BETWEEN 33 AND 126 THEN " +
           quoted + " ELSE NULLIF(trim(" + quoted + ", " + white_space_list() + "), '') END";
}

// cell_of() for each quoted column, its type read from one row of the
// table; a column whose type cannot be read (none the relation has, an
// empty table) is read as stored.
std::vector<std::string> cells_of(LazySource& source, const std::string& table, const std::vector<std::string>& quoted) {
    std::vector<std::string> out = quoted;
    if (quoted.empty()) return out;
    auto typed = [&](const std::vector<std::string>& columns) {
        std::string list;
        for (const std::string& q : columns) list += (list.empty() ? "typeof(" : ", typeof(") + q + ")";
        auto result = profile::query_text_rows(source, "SELECT " + list + " FROM " + table + " LIMIT 1");
        std::vector<std::string> types;
        if (result && !result->rows.empty()) types = std::move(result->rows.front());
        return result ? std::optional(types) : std::nullopt;
    };
    if (const auto types = typed(quoted)) {
        for (size_t i = 0; i < quoted.size() && i < types->size(); ++i) out[i] = cell_of(quoted[i], (*types)[i]);
        return out;
    }
    // One column the relation lacks fails the statement: the others are
    // asked one by one.
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (const auto types = typed({quoted[i]}); types && !types->empty()) out[i] = cell_of(quoted[i], types->front());
    }
    return out;
}

std::string finite_pairs(const std::string& a, const std::string& b) {
    return "isfinite(" + number_of(a) + ") AND isfinite(" + number_of(b) + ")";
}

std::string rank_of(const std::string& column) {
    const std::string v = number_of(column);
    // Ties share the mean of the places they span, as Spearman's rho needs:
    // rank() is the first of them and COUNT(*) over the default frame, which
    // runs through the last peer, the last, so one ordering gives both.
    return "(rank() OVER (ORDER BY " + v + ") + COUNT(*) OVER (ORDER BY " + v + ")) / 2.0";
}

std::string spearman_sql(const std::string& a, const std::string& b, const std::string& table) {
    return "WITH r AS ( SELECT " + rank_of(a) + " AS rx, " + rank_of(b) + " AS ry FROM " + table + " WHERE " +
           finite_pairs(a, b) + " ) SELECT corr(rx, ry) FROM r";
}

// A double as a SQL literal that reads back to the same value.
std::string double_literal(double v) { return fmt::format("CAST('{:.17g}' AS DOUBLE)", v); }

// A column's number in units of a power of two near its largest magnitude,
// as its profile found it: an exact scaling, which a correlation does not
// see, but without it DuckDB's corr() of numbers near 1e-300 squares their
// deviations to 0 and has no value, and of numbers near 1e200 overflows.
std::string unit_number_of(const std::string& column, const ColumnQuickInfo& info) {
    const std::string x = number_of(column);
    if (!info.numeric || !std::isfinite(info.numeric->min) || !std::isfinite(info.numeric->max)) return x;
    const double largest = std::max(std::fabs(info.numeric->min), std::fabs(info.numeric->max));
    if (largest == 0.0) return x;
    int exponent = 0;
    std::frexp(largest, &exponent);
    const double scale = std::ldexp(1.0, -std::clamp(exponent, -1000, 1000));
    return "(" + x + " * " + double_literal(scale) + ")";
}

std::string pearson_sql(const std::string& a, const std::string& b, const std::string& table,
                        const ColumnQuickInfo& x, const ColumnQuickInfo& y) {
    return "SELECT corr(" + unit_number_of(a, x) + ", " + unit_number_of(b, y) + ") FROM " + table + " WHERE " +
           finite_pairs(a, b);
}

std::optional<QuickInfoSection::Scatter> scatter_in_duckdb(LazySource& source, const std::string& table,
                                                           const ColumnQuickInfo& x, const ColumnQuickInfo& y,
                                                           const std::string& a, const std::string& b) {
    const std::string complete = " FROM " + table + " WHERE " + finite_pairs(a, b);
    const auto summary =
        rows_of(source, "SELECT corr(" + unit_number_of(a, x) + ", " + unit_number_of(b, y) + "), COUNT(*)" + complete);
    QuickInfoSection::Scatter s;
    s.x = x.label;
    s.y = y.label;
    if (const std::string* n = cell(summary, 1)) s.n = static_cast<uint64_t>(std::max<int64_t>(read_int(*n).value_or(0), 0));
    if (s.n < 2) return std::nullopt;
    // An undefined coefficient (SQL NULL for a constant column) is NaN, as
    // in memory.
    s.pearson = float_or(summary, 0, kNaN);
    s.spearman = float_or(rows_of(source, spearman_sql(a, b, table)), 0, kNaN);
    // DuckDB samples a table before filtering it, so the complete pairs are
    // selected first and the sample drawn from them.
    const auto points = rows_of(source, "SELECT x, y FROM (SELECT " + number_of(a) + " AS x, " + number_of(b) +
                                            " AS y" + complete + ") USING SAMPLE " +
                                            std::to_string(kScatterPoints) + " ROWS");
    for (const auto& row : points) {
        if (row.size() < 2) continue;
        auto px = read_float(row[0]), py = read_float(row[1]);
        if (px && py) s.points.emplace_back(*px, *py);
    }
    s.truncated = s.n > kScatterPoints;
    return s;
}

// The most frequent values first; values of equal count in byte order, as
// in memory, so that the same data gives the same values from run to run.
// With `paired`, only the rows where that column has a value count.
std::string most_frequent_sql(const std::string& column, const std::string& table, const std::string& paired = {}) {
    return "SELECT CAST(" + column + " AS VARCHAR), COUNT(*) AS c FROM " + table + " WHERE " + column +
           " IS NOT NULL" + (paired.empty() ? std::string() : " AND " + paired + " IS NOT NULL") +
           " GROUP BY 1 ORDER BY c DESC, 1 LIMIT 10";
}

// The labels of a contingency table's side: its values counted over the
// rows where both columns have one, as in memory.
std::vector<std::string> top_labels(LazySource& source, const std::string& table, const std::string& column,
                                    const std::string& other) {
    std::vector<std::string> labels;
    for (const auto& row : rows_of(source, most_frequent_sql(column, table, other))) {
        labels.push_back(row.empty() ? std::string() : row[0]);
    }
    return labels;
}

std::optional<QuickInfoSection::Contingency> contingency_in_duckdb(LazySource& source, const std::string& table,
                                                                   const ColumnQuickInfo& x, const ColumnQuickInfo& y,
                                                                   const std::string& a, const std::string& b) {
    const std::vector<std::string> rows = top_labels(source, table, a, b);
    const std::vector<std::string> cols = top_labels(source, table, b, a);
    if (rows.empty() || cols.empty()) return std::nullopt;
    std::map<std::pair<std::string, std::string>, uint64_t> counts;
    for (const auto& row : rows_of(source, "SELECT CAST(" + a + " AS VARCHAR), CAST(" + b + " AS VARCHAR), COUNT(*) FROM " +
                                               table + " WHERE " + a + " IS NOT NULL AND " + b +
                                               " IS NOT NULL GROUP BY 1, 2")) {
        const std::string r = row.size() > 0 ? row[0] : std::string();
        const std::string c = row.size() > 1 ? row[1] : std::string();
        const int64_t n = row.size() > 2 ? read_int(row[2]).value_or(0) : 0;
        counts[{r, c}] = static_cast<uint64_t>(std::max<int64_t>(n, 0));
    }
    QuickInfoSection::Contingency out;
    out.row_column = x.label;
    out.col_column = y.label;
    out.table = contingency_table(x.label, y.label, rows, cols, [&](const std::string& r, const std::string& c) {
        auto it = counts.find({r, c});
        return it == counts.end() ? uint64_t{0} : it->second;
    });
    return out;
}

// A column with at most one distinct value in this many rows is ranked
// from its distinct values (grouped, placed by a window over the groups,
// and every row joined to its rank); a column with more is ranked by a
// window over every row. A sort of every row costs far more than a
// grouping into few values and a probe of a small table, but a column of
// mostly distinct values would build a table as large as the rows.
constexpr uint64_t kDistinctRankShare = 8;

// Every coefficient of the matrix in two statements, one for each kind,
// when every matrix column holds finite numbers only: every pair's complete
// rows are then all rows, so one ranking of each column serves all its
// pairs. Each pair
// would otherwise cost a scan and four window sorts of its own. Both
// rankings give every value the same average place: (first + last) / 2 of
// the places its ties span. False when a column holds anything else (a
// NULL, a word, a NaN) or a statement fails; the caller then goes pair by
// pair.
bool fill_matrix_at_once(LazySource& source, const std::string& table, const std::vector<std::string>& quoted,
                         const std::vector<const ColumnQuickInfo*>& picked, QuickInfoSection::CorrelationMatrix& m) {
    const size_t k = quoted.size();
    if (k < 2) return true;
    // A NULL, a word or a NaN in any matrix column leaves its row out of
    // some pairs only.
    std::string any_gap;
    for (const std::string& q : quoted) {
        any_gap += (any_gap.empty() ? "" : " OR ") + ("isfinite(" + number_of(q) + ") IS NOT TRUE");
    }
    const auto nulls = rows_of(source, "SELECT COUNT(*) FROM " + table + " WHERE " + any_gap);
    const std::string* count = cell(nulls, 0);
    if (!count || read_int(*count) != 0) return false;

    // The distinct values below a value and its own count give the first
    // and last place its ties span: (2 * through - n + 1) / 2. Every row's
    // value is among its column's groups, so a LEFT JOIN keeps the same rows
    // as an inner one; it is written so because DuckDB cannot tell how few
    // groups there are, and past the second inner join it guesses the rows
    // fewer than the groups and builds its hash tables from every row.
    std::string grouped, row_list, joins, pearson, spearman;
    std::vector<std::string> rank(k);
    for (size_t i = 0; i < k; ++i) {
        const ColumnQuickInfo& c = *picked[i];
        const bool by_groups = c.n_total > 0 && c.n_distinct <= c.n_total / kDistinctRankShare;
        row_list += row_list.empty() ? "" : ", ";
        if (by_groups) {
            grouped += fmt::format("_d{} AS (SELECT v, (2 * SUM(n) OVER (ORDER BY v ROWS UNBOUNDED PRECEDING) - n + 1) / "
                                   "2.0 AS r FROM (SELECT CAST({} AS DOUBLE) AS v, COUNT(*) AS n FROM {} GROUP BY 1)), ",
                                   i, quoted[i], table);
            row_list += fmt::format("CAST({} AS DOUBLE) AS v{}", quoted[i], i);
            joins += fmt::format(" LEFT JOIN _d{0} ON r.v{0} = _d{0}.v", i);
            rank[i] = fmt::format("_d{}.r", i);
        } else {
            row_list += fmt::format("{} AS r{}", rank_of(quoted[i]), i);
            rank[i] = fmt::format("r.r{}", i);
        }
    }
    for (size_t i = 0; i < k; ++i) {
        for (size_t j = i + 1; j < k; ++j) {
            pearson += fmt::format("{}corr({}, {})", pearson.empty() ? "" : ", ", unit_number_of(quoted[i], *picked[i]),
                                   unit_number_of(quoted[j], *picked[j]));
            spearman += fmt::format("{}corr({}, {})", spearman.empty() ? "" : ", ", rank[i], rank[j]);
        }
    }
    const auto p = rows_of(source, "SELECT " + pearson + " FROM " + table);
    const auto s = rows_of(source, "WITH " + grouped + "r AS ( SELECT " + row_list + " FROM " + table + " ) SELECT " +
                                       spearman + " FROM r" + joins);
    const size_t pairs = k * (k - 1) / 2;
    if (p.empty() || s.empty() || p.front().size() != pairs || s.front().size() != pairs) return false;
    auto finite = [](const std::string& text) -> std::optional<double> {
        auto x = read_float(text);
        if (!x || !std::isfinite(*x)) return std::nullopt;
        return x;
    };
    size_t n = 0;
    for (size_t i = 0; i < k; ++i) {
        for (size_t j = i + 1; j < k; ++j, ++n) {
            m.pearson[j][i] = finite(p.front()[n]);
            m.spearman[i][j] = finite(s.front()[n]);
        }
    }
    return true;
}

QuickInfoSection::CorrelationMatrix matrix_in_duckdb(LazySource& source, const std::string& table,
                                                     const std::vector<ColumnQuickInfo>& columns,
                                                     const std::vector<std::string>& cells) {
    auto [m, picked] = empty_matrix(columns);
    const size_t k = picked.size();
    std::vector<std::string> quoted;
    std::vector<const ColumnQuickInfo*> picked_columns;
    for (size_t i : picked) {
        quoted.push_back(cells[i]);
        picked_columns.push_back(&columns[i]);
    }
    // Only the cells the report prints: Pearson below the diagonal,
    // Spearman above it.
    if (fill_matrix_at_once(source, table, quoted, picked_columns, m)) return m;
    for (size_t i = 0; i < k; ++i) {
        for (size_t j = i + 1; j < k; ++j) {
            m.pearson[j][i] = finite_first(rows_of(source, pearson_sql(quoted[i], quoted[j], table, *picked_columns[i], *picked_columns[j])));
            m.spearman[i][j] = finite_first(rows_of(source, spearman_sql(quoted[i], quoted[j], table)));
        }
    }
    return m;
}


}  // namespace

namespace {

// The mean and deviation of each group as the column profiles take them
// (refine_spread()): DuckDB's AVG and STDDEV_SAMP gave a group of
// 1000000000.1, .2 and .3 the mean 1000000000.2000002 and a deviation 5e-7
// off, and a group of numbers near 1e-300 a deviation of 0. Each group's
// numbers are taken in units of a power of two near its largest magnitude
// (an exact scaling), their deviations from the group's mean summed with
// compensation. When the statement fails the first figures stay.
void refine_group_spread(LazySource& source, const std::string& table, const std::string& g, const std::string& v,
                         std::vector<GroupStats>& groups) {
    std::string units;
    std::vector<int> exponents(groups.size(), 0);
    for (size_t i = 0; i < groups.size(); ++i) {
        GroupStats& s = groups[i];
        if (s.min == s.max) {
            // Equal numbers are their own mean and have no spread.
            s.mean = s.min;
            s.stddev = 0.0;
            continue;
        }
        if (!std::isfinite(s.min) || !std::isfinite(s.max)) continue;
        std::frexp(std::max(std::fabs(s.min), std::fabs(s.max)), &exponents[i]);
        exponents[i] = std::clamp(exponents[i], -1000, 1000);
        std::string label;
        for (const char c : s.label) label += c == '\'' ? std::string("''") : std::string(1, c);
        units += " WHEN '" + label + "' THEN " + double_literal(std::ldexp(1.0, -exponents[i]));
    }
    if (units.empty()) return;
    const std::string x = number_of(v);
    const std::string sql = "WITH b AS (SELECT g, x * (CASE g" + units + " END) AS v FROM (SELECT CAST(" + g +
                            " AS VARCHAR) AS g, " + x + " AS x FROM " + table + " WHERE isfinite(" + x + ") AND " + g +
                            " IS NOT NULL)), m AS (SELECT g, AVG(v) AS m FROM b GROUP BY 1) SELECT b.g, "
                            "fsum(b.v - m.m), fsum((b.v - m.m) * (b.v - m.m)), COUNT(b.v), any_value(m.m) FROM b "
                            "JOIN m ON b.g = m.g WHERE b.v IS NOT NULL GROUP BY 1";
    const auto rows = rows_of(source, sql);
    std::map<std::string, const std::vector<std::string>*> by_label;
    for (const auto& row : rows) {
        if (row.size() == 5) by_label[row[0]] = &row;
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        GroupStats& s = groups[i];
        const auto it = by_label.find(s.label);
        if (s.min == s.max || it == by_label.end()) continue;
        const std::vector<std::string>& row = *it->second;
        const auto sum = read_float(row[1]), squares = read_float(row[2]), mean = read_float(row[4]);
        const auto n = read_int(row[3]);
        if (!sum || !squares || !mean || !n || *n < 2 || !std::isfinite(*sum) || !std::isfinite(*squares)) continue;
        const double count = static_cast<double>(*n);
        double m = *mean;
        // A mend beyond a few units in the last place is no better.
        const double correction = *sum / count;
        if (std::fabs(correction) <= 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(m)) m += correction;
        s.mean = std::ldexp(m, exponents[i]);
        const double about_mean = std::max(*squares - *sum * *sum / count, 0.0);
        s.stddev = std::ldexp(std::sqrt(about_mean / (count - 1.0)), exponents[i]);
    }
}

// Group statistics with the group and value columns read as `g` and `v`
// (cell_of()).
std::optional<QuickInfoSection::GroupBy> group_stats_of(LazySource& source, std::string_view table_name,
                                                        const std::vector<ColumnQuickInfo>& columns, size_t value,
                                                        size_t group, const std::string& g, const std::string& v) {
    const std::string x = number_of(v);
    // Positions, not the aliases g and n, so that a column of that name
    // cannot be taken for them. A group counts its finite numbers only, the
    // values its figures are computed from, as in memory.
    const std::string sql = "SELECT CAST(" + g + " AS VARCHAR) AS g, COUNT(*) AS n, AVG(" + x + "), STDDEV_SAMP(" + x +
                            "), MIN(" + x + "), approx_quantile(" + x + ", 0.25), approx_quantile(" + x +
                            ", 0.50), approx_quantile(" + x + ", 0.75), MAX(" + x + ") FROM " +
                            quote_identifier(table_name) + " WHERE isfinite(" + x + ") AND " + g +
                            " IS NOT NULL GROUP BY 1 ORDER BY 2 DESC, 1 LIMIT 10";
    QuickInfoSection::GroupBy out;
    out.value_column = columns[value].label;
    out.group_column = columns[group].label;
    for (const auto& row : rows_of(source, sql)) {
        if (row.size() < 9) continue;
        const auto n = read_int(row[1]);
        if (!n) continue;
        const auto mean = read_float(row[2]), min = read_float(row[4]), q25 = read_float(row[5]),
                   median = read_float(row[6]), q75 = read_float(row[7]), max = read_float(row[8]);
        if (!mean || !min || !q25 || !median || !q75 || !max) continue;
        GroupStats s;
        s.label = row[0];
        s.n = static_cast<uint64_t>(std::max<int64_t>(*n, 0));
        s.mean = *mean;
        s.stddev = read_float(row[3]).value_or(0.0);
        s.min = *min;
        s.q25 = *q25;
        s.median = *median;
        s.q75 = *q75;
        s.max = *max;
        out.groups.push_back(std::move(s));
    }
    if (out.groups.empty()) return std::nullopt;
    refine_group_spread(source, quote_identifier(table_name), g, v, out.groups);
    return out;
}

// The sections with each column read as `columns_sql` gives it (a source
// column by its quoted name, a derived column by its expression), or, for
// none, by its label.
std::vector<QuickInfoSection> sections_of(LazySource& source, std::string_view table_name,
                                          const std::vector<ColumnQuickInfo>& columns,
                                          const std::vector<std::string>* columns_sql) {
    const std::string table = quote_identifier(table_name);
    std::vector<QuickInfoSection> out;
    const SectionChoice choice = choose_sections(columns);
    // A per-column summary reads the records alone.
    std::vector<std::string> cells;
    if (choice != SectionChoice::None && choice != SectionChoice::Summary) {
        if (columns_sql) cells = *columns_sql;
        else
            for (const ColumnQuickInfo& c : columns) cells.push_back(quote_identifier(c.label));
        cells = cells_of(source, table, cells);
    }
    switch (choice) {
        case SectionChoice::None: break;
        case SectionChoice::GroupByFirst:
            if (auto g = group_stats_of(source, table_name, columns, 0, 1, cells[1], cells[0]))
                out.push_back({std::move(*g)});
            break;
        case SectionChoice::GroupBySecond:
            if (auto g = group_stats_of(source, table_name, columns, 1, 0, cells[0], cells[1]))
                out.push_back({std::move(*g)});
            break;
        case SectionChoice::Contingency:
            if (auto c = contingency_in_duckdb(source, table, columns[0], columns[1], cells[0], cells[1]))
                out.push_back({std::move(*c)});
            break;
        case SectionChoice::ScatterAndMatrix:
            if (auto s = scatter_in_duckdb(source, table, columns[0], columns[1], cells[0], cells[1]))
                out.push_back({std::move(*s)});
            out.push_back({matrix_in_duckdb(source, table, columns, cells)});
            break;
        case SectionChoice::Matrix: out.push_back({matrix_in_duckdb(source, table, columns, cells)}); break;
        case SectionChoice::Summary: out.push_back({column_summary(columns)}); break;
    }
    return out;
}

}  // namespace

std::optional<QuickInfoSection::GroupBy> group_stats_query(LazySource& source, std::string_view table_name,
                                                           const std::vector<ColumnQuickInfo>& columns, size_t value,
                                                           size_t group) {
    if (value >= columns.size() || group >= columns.size()) return std::nullopt;
    const std::vector<std::string> cells = cells_of(
        source, quote_identifier(table_name),
        {quote_identifier(columns[group].label), quote_identifier(columns[value].label)});
    return group_stats_of(source, table_name, columns, value, group, cells[0], cells[1]);
}

std::vector<QuickInfoSection> quick_info_sections_in_duckdb(LazySource& source, std::string_view table_name,
                                                            const std::vector<ColumnQuickInfo>& columns) {
    return sections_of(source, table_name, columns, nullptr);
}

namespace {

constexpr const char* kQuantiles[] = {"0.01", "0.05", "0.25", "0.50", "0.75", "0.95", "0.99"};

// The aggregates of one column that any number of columns can share in one
// scan: COUNT and COUNT(DISTINCT), then for a numeric kind MIN, MAX, AVG,
// STDDEV and the quantiles, every one of them over the values read as finite
// numbers (MIN and MAX of a text column would otherwise run in text order,
// and a plain CAST would fail the whole summary on one word past the kind
// sample). Aggregates skip NULLs, so no filter is needed. The quantiles come
// from one digest asked for each of them, and the inner statement's list is
// spread into columns by the outer one.
struct SharedSelect {
    std::string inner, outer;
    size_t fields = 0;
    void add(const std::string& aggregate) {
        const std::string alias = fmt::format("a{}", fields++);
        inner += (inner.empty() ? "" : ", ") + aggregate + " AS " + alias;
        outer += (outer.empty() ? "" : ", ") + alias;
    }
    void add_list(const std::string& aggregate, size_t items) {
        const std::string alias = fmt::format("a{}", fields++);
        inner += (inner.empty() ? "" : ", ") + aggregate + " AS " + alias;
        for (size_t i = 1; i <= items; ++i) outer += fmt::format("{}{}[{}]", outer.empty() ? "" : ", ", alias, i);
    }
    std::string sql(const std::string& table) const {
        return "SELECT " + outer + " FROM (SELECT " + inner + " FROM " + table + ")";
    }
};

void add_counts(SharedSelect& select, const std::string& c) {
    select.add("COUNT(" + c + ")");
    select.add("COUNT(DISTINCT " + c + ")");
}
constexpr size_t kCountFields = 2;

// A value of a numeric column as its summary reads it: a finite number, or
// NULL. A NaN or an infinity (DOUBLE holds both) would otherwise make the
// mean, the deviation and the maximum NaN; the in-memory summary, too, is
// taken over the finite numbers only.
std::string finite_number_of(const std::string& c) {
    const std::string x = number_of(c);
    return "CASE WHEN isfinite(" + x + ") THEN " + x + " END";
}

void add_numeric(SharedSelect& select, const std::string& c) {
    const std::string x = finite_number_of(c);
    for (const char* f : {"MIN", "MAX", "AVG", "STDDEV"}) select.add(fmt::format("{}({})", f, x));
    std::string list;
    for (const char* q : kQuantiles) list += (list.empty() ? "" : ", ") + std::string(q);
    select.add_list(fmt::format("approx_quantile({}, [{}])", x, list), std::size(kQuantiles));
}
constexpr size_t kNumericFields = 4 + std::size(kQuantiles);

std::optional<int64_t> int_at(const std::vector<std::string>& row, size_t at) {
    return at < row.size() ? read_int(row[at]) : std::nullopt;
}

// n_total, n_null and n_distinct from COUNT(*) at `total` and the column's
// counts at `at`.
void fill_counts(profile::ColumnProfile& p, const std::vector<std::string>& row, size_t total, size_t at) {
    p.n_total = static_cast<uint64_t>(std::max<int64_t>(int_at(row, total).value_or(0), 0));
    p.n_distinct = static_cast<uint64_t>(std::max<int64_t>(int_at(row, at + 1).value_or(0), 0));
    const auto non_null = int_at(row, at);
    p.n_null = !non_null ? p.n_total
                         : (static_cast<uint64_t>(std::max<int64_t>(*non_null, 0)) > p.n_total
                                ? 0
                                : p.n_total - static_cast<uint64_t>(std::max<int64_t>(*non_null, 0)));
}

void fill_numeric(profile::ColumnProfile& p, const std::vector<std::string>& row, size_t at) {
    profile::NumericSummary s;
    double* fields[] = {&s.min, &s.max, &s.mean, &s.stddev, &s.q01, &s.q05, &s.q25, &s.q50, &s.q75, &s.q95, &s.q99};
    static_assert(std::size(fields) == kNumericFields);
    for (size_t i = 0; i < std::size(fields); ++i) {
        *fields[i] = at + i < row.size() ? read_float(row[at + i]).value_or(0.0) : 0.0;
    }
    p.numeric = s;
}

// DuckDB's AVG adds the numbers as they come and its STDDEV keeps a running
// mean: the mean of 1000000000.1, .2 and .3 came out as 1000000000.2000002
// and the deviation 5e-7 off, and the squares of numbers near 1e-300
// underflowed to a deviation of 0 and the note "Constant column". One more
// scan takes each numeric column's deviations from that mean in units of a
// power of two near its largest magnitude (an exact scaling), with
// compensated sums, as the in-memory profile does: their sum mends the
// mean, and their squares less that sum's share give the deviation about
// the exact mean. When the scan fails the first figures stay.
void refine_spread(LazySource& source, const std::string& t, const std::vector<std::string>& cells,
                   const std::vector<profile::ColumnProfile*>& profiles, std::string* failure) {
    struct Unit {
        profile::NumericSummary* s;
        int exponent;
        double scale;
    };
    std::vector<Unit> units;
    std::string deviations, sums;
    for (size_t i = 0; i < profiles.size() && i < cells.size(); ++i) {
        if (!profiles[i]->numeric) continue;
        profile::NumericSummary& s = *profiles[i]->numeric;
        if (!std::isfinite(s.min) || !std::isfinite(s.max) || !std::isfinite(s.mean)) continue;
        if (s.min == s.max) {
            // Equal numbers are their own mean and have no spread.
            s.mean = s.min;
            s.stddev = 0.0;
            continue;
        }
        int exponent = 0;
        std::frexp(std::max({std::fabs(s.min), std::fabs(s.max), std::fabs(s.mean)}), &exponent);
        exponent = std::clamp(exponent, -1000, 1000);
        const double scale = std::ldexp(1.0, -exponent);
        const std::string d = fmt::format("d{}", units.size());
        deviations += fmt::format("{}{} * {} - {} AS {}", deviations.empty() ? "" : ", ", finite_number_of(cells[i]),
                                  double_literal(scale), double_literal(s.mean * scale), d);
        sums += fmt::format("{}fsum({}), fsum({} * {}), COUNT({})", sums.empty() ? "" : ", ", d, d, d, d);
        units.push_back({&s, exponent, scale});
    }
    if (units.empty()) return;
    const auto rows = rows_of(source, "SELECT " + sums + " FROM (SELECT " + deviations + " FROM " + t + ")", failure);
    if (rows.empty() || rows.front().size() != 3 * units.size()) return;
    const std::vector<std::string>& row = rows.front();
    for (size_t u = 0; u < units.size(); ++u) {
        const auto sum = read_float(row[3 * u]), squares = read_float(row[3 * u + 1]);
        const auto n = read_int(row[3 * u + 2]);
        if (!sum || !squares || !n || *n < 2 || !std::isfinite(*sum) || !std::isfinite(*squares)) continue;
        profile::NumericSummary& s = *units[u].s;
        const double count = static_cast<double>(*n);
        // A mend beyond a few units in the last place comes from
        // deviations that rounded themselves, and is no better.
        const double correction = *sum / count / units[u].scale;
        if (std::fabs(correction) <= 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(s.mean)) {
            s.mean += correction;
        }
        const double about_mean = std::max(*squares - *sum * *sum / count, 0.0);
        s.stddev = std::ldexp(std::sqrt(about_mean / (count - 1.0)), units[u].exponent);
    }
}

// What a column needs beyond the shared aggregates: the most frequent
// values of a categorical column, the cadence of a date column.
void fill_values(profile::ColumnProfile& p, LazySource& source, const std::string& t, const std::string& c,
                 std::string* failure) {
    if (profile::is_categorical(p.dtype)) {
        for (const auto& row : rows_of(source, most_frequent_sql(c, t), failure)) {
            profile::TopValue top;
            top.value = row.empty() ? std::string() : row[0];
            const int64_t n = row.size() > 1 ? read_int(row[1]).value_or(0) : 0;
            top.count = static_cast<uint64_t>(std::max<int64_t>(n, 0));
            p.top.push_back(std::move(top));
        }
    } else if (p.dtype == profile::ColumnKind::Date) {
        std::vector<std::string> texts;
        for (auto& row : rows_of(source, "SELECT CAST(" + c + " AS VARCHAR) FROM " + t + " WHERE " + c +
                                             " IS NOT NULL LIMIT 5000", failure)) {
            if (!row.empty()) texts.push_back(std::move(row[0]));
        }
        p.temporal = profile::detect_date_cadence(texts);
    }
}

profile::ColumnProfile named(std::string_view column_name, profile::ColumnKind kind) {
    profile::ColumnProfile p;
    p.name = std::string(column_name);
    p.dtype = kind;
    return p;
}

// The shared aggregates of every column in one statement, so that the
// source is scanned once for all of them rather than once or twice per
// column. False when the statement fails (a column the relation lacks, say):
// the caller then asks column by column, where a failure stays with its
// column.
bool fill_shared_aggregates(LazySource& source, const std::string& t, const std::vector<std::string>& quoted,
                            std::vector<profile::ColumnProfile>& profiles) {
    SharedSelect select;
    select.add("COUNT(*)");
    for (size_t i = 0; i < quoted.size(); ++i) {
        add_counts(select, quoted[i]);
        if (profile::is_numeric(profiles[i].dtype)) add_numeric(select, quoted[i]);
    }
    const auto rows = rows_of(source, select.sql(t));
    if (rows.empty()) return false;
    const std::vector<std::string>& row = rows.front();
    size_t at = 1;
    for (auto& p : profiles) {
        fill_counts(p, row, 0, at);
        at += kCountFields;
        if (profile::is_numeric(p.dtype)) {
            fill_numeric(p, row, at);
            at += kNumericFields;
        }
    }
    if (at != row.size()) return false;
    std::vector<profile::ColumnProfile*> numeric;
    for (auto& p : profiles) numeric.push_back(&p);
    refine_spread(source, t, quoted, numeric, nullptr);
    return true;
}

// `c` is the column as cell_of() reads it.
profile::ColumnProfile column_in_duckdb(LazySource& source, std::string_view table_name, std::string_view column_name,
                                        const std::string& c, profile::ColumnKind kind, uint64_t row_count,
                                        std::string* failure) {
    const std::string t = quote_identifier(table_name);
    profile::ColumnProfile p = named(column_name, kind);

    SharedSelect counted;
    counted.add("COUNT(*)");
    add_counts(counted, c);
    const auto counts = rows_of(source, counted.sql(t), failure);
    if (counts.empty()) {
        p.n_total = row_count;
    } else {
        fill_counts(p, counts.front(), 0, 1);
    }
    if (profile::is_numeric(kind)) {
        SharedSelect summarised;
        add_numeric(summarised, c);
        std::string failed;
        auto summary = rows_of(source, summarised.sql(t), &failed);
        if (!failed.empty()) {
            // DuckDB refuses a standard deviation whose squares overflow
            // (numbers near 1e154 and above) and fails the whole summary;
            // over the values divided by their largest magnitude it fits.
            const std::string x = finite_number_of(c);
            SharedSelect scaled;
            scaled.add("MIN(x)");
            scaled.add("MAX(x)");
            scaled.add("AVG(x)");
            scaled.add("STDDEV(x / s) * MAX(s)");
            std::string list;
            for (const char* q : kQuantiles) list += (list.empty() ? "" : ", ") + std::string(q);
            scaled.add_list("approx_quantile(x, [" + list + "])", std::size(kQuantiles));
            std::string rescue;
            summary = rows_of(source,
                              scaled.sql("(SELECT " + x + " AS x, s FROM " + t + ", (SELECT MAX(ABS(" + x +
                                         ")) AS s FROM " + t + "))"),
                              &rescue);
            if (!rescue.empty() && failure && failure->empty()) *failure = failed;
        }
        if (!summary.empty()) {
            fill_numeric(p, summary.front(), 0);
            refine_spread(source, t, {c}, {&p}, failure);
        }
    }
    fill_values(p, source, t, c, failure);
    return p;
}

}  // namespace

profile::ColumnProfile profile_column_in_duckdb(LazySource& source, std::string_view table_name,
                                                std::string_view column_name, profile::ColumnKind kind,
                                                uint64_t row_count) {
    const std::string c = cells_of(source, quote_identifier(table_name), {quote_identifier(column_name)}).front();
    return column_in_duckdb(source, table_name, column_name, c, kind, row_count, nullptr);
}

QuickInfo profile_columns_in_duckdb(const DataTable& table, const std::vector<uint64_t>& columns) {
    QuickInfo info;
    info.rows = table.extent_info().data_rows;
    const std::shared_ptr<LazySource> source = table.data.dataset ? table.data.dataset->lazy_source : nullptr;
    if (!source) {
        info.generated_at = quick_info_now();
        return info;
    }
    const std::string table_name(profile::profile_table_name(*source));
    const std::string quoted_table = quote_identifier(table_name);
    // The relation's own names: the header row a Data View shows, and the
    // names its statements can use (a file read without a header shows
    // "col1", ... over DuckDB's own names).
    const std::vector<std::string>& headers = source->column_names();
    std::vector<std::string> names, columns_sql;
    std::vector<profile::ColumnProfile> profiles;
    std::vector<std::string> failures(columns.size());
    for (const uint64_t index : columns) {
        // A formula typed right of the data is a column DuckDB computes for
        // every record, named as the grid's first row shows it.
        const DerivedColumns& derived = *table.data.derived_columns;
        if (const auto d = derived.find(index); index >= headers.size() && d != derived.end()) {
            names.push_back(d->second.name);
            columns_sql.push_back(*view_column_sql(*source, derived, index));
            continue;
        }
        names.push_back(index < headers.size() ? headers[index] : fmt::format("col{}", index));
        columns_sql.push_back(quote_identifier(names.back()));
    }
    // From here on each column is read as cell_of() gives it.
    const std::vector<std::string> quoted = cells_of(*source, quoted_table, columns_sql);
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& c = quoted[i];
        profile::KindMerge merge;
        for (const auto& row : rows_of(*source, "SELECT CAST(" + c + " AS VARCHAR) FROM " + quoted_table + " WHERE " +
                                                    c + " IS NOT NULL LIMIT 200",
                                         &failures[i])) {
            if (row.empty()) continue;
            if (!merge.add(profile::infer_text_kind(row[0]))) break;
        }
        profiles.push_back(named(names[i], merge.kind()));
    }
    if (fill_shared_aggregates(*source, quoted_table, quoted, profiles)) {
        for (size_t i = 0; i < profiles.size(); ++i) {
            fill_values(profiles[i], *source, quoted_table, quoted[i], &failures[i]);
        }
    } else {
        for (size_t i = 0; i < profiles.size(); ++i) {
            profiles[i] =
                column_in_duckdb(*source, table_name, names[i], quoted[i], profiles[i].dtype, info.rows, &failures[i]);
        }
    }
    for (size_t i = 0; i < profiles.size(); ++i) {
        ColumnQuickInfo column;
        static_cast<profile::ColumnProfile&>(column) = std::move(profiles[i]);
        column.name = names[i];
        column.label = names[i];
        if (!failures[i].empty()) column.notes.push_back({"Profile query failed: " + failures[i], true});
        if (auto note = more_than_half_null(column.n_null, column.n_total)) column.notes.push_back(std::move(*note));
        if (column.numeric && column.numeric->stddev == 0.0) {
            column.notes.push_back({"Constant column (stddev = 0)", false});
        }
        column.notes.push_back({"Quantiles are approximate (DuckDB approx_quantile)", false});
        info.columns.push_back(std::move(column));
    }
    info.sections = sections_of(*source, table_name, info.columns, &columns_sql);
    info.generated_at = quick_info_now();
    return info;
}

}  // namespace datatable
