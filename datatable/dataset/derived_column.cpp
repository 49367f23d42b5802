// Derived-column error texts and the function table with its argument counts.
#include "datatable/dataset/derived_column.h"

#include "datatable/dataset/duck_exec.h"

#include "platform/duckdb/duck.h"
#include "sheetcore/ascii.h"
#include "sheetcore/dates.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace datatable {

namespace {

struct Entry {
    std::string_view name;
    DerivedArity arity;
};

constexpr DerivedArity kOne{1, 1, "1"};
constexpr DerivedArity kTwo{2, 2, "2"};
constexpr DerivedArity kThree{3, 3, "3"};
constexpr DerivedArity kOneOrTwo{1, 2, "1..=2"};
constexpr DerivedArity kTwoOrThree{2, 3, "2..=3"};
constexpr DerivedArity kTwoToFour{2, 4, "2..=4"};
constexpr DerivedArity kAtLeastOne{1, std::nullopt, "at least 1"};

// Sorted by name, for the binary search below.
constexpr std::array<Entry, 56> kFunctions = {{
    {"ABS", kOne},
    {"AND", kAtLeastOne},
    {"CEILING", kOne},
    {"DATEADD", kThree},
    {"DAY", kOne},
    {"DAYS", kTwo},
    {"EDATE", kTwo},
    {"EOMONTH", kTwo},
    {"EXP", kOne},
    {"FLOOR", kOne},
    {"IF", kThree},
    {"IFERROR", kTwo},
    {"ISBLANK", kOne},
    {"ISNULL", kOne},
    {"LEFT", kOneOrTwo},
    {"LEN", kOne},
    {"LN", kOne},
    {"LOG10", kOne},
    {"LOWER", kOne},
    {"MID", kThree},
    {"MONTH", kOne},
    {"NOT", kOne},
    {"OR", kAtLeastOne},
    {"POW", kTwo},
    {"POWER", kTwo},
    {"PROPER", kOne},
    {"REGEXEXTRACT", kTwo},
    {"REGEXREPLACE", kThree},
    {"REGEXTEST", kTwo},
    {"RIGHT", kOneOrTwo},
    {"ROUND", kOneOrTwo},
    {"SQRT", kOne},
    {"STR.CONTAINS", kTwo},
    {"STR.DETECT", kTwo},
    {"STR.ENDS_WITH", kTwo},
    {"STR.EXTRACT", kTwo},
    {"STR.LEFT", kOneOrTwo},
    {"STR.LENGTH", kOne},
    {"STR.LOWER", kOne},
    {"STR.PAD", kTwoToFour},
    {"STR.REPLACE", kThree},
    {"STR.REPLACE_ALL", kThree},
    {"STR.REPLACE_REGEX", kThree},
    {"STR.RIGHT", kOneOrTwo},
    {"STR.SQUISH", kOne},
    {"STR.STARTS_WITH", kTwo},
    {"STR.SUB", kTwoOrThree},
    {"STR.TITLE", kOne},
    {"STR.TRIM", kOne},
    {"STR.UPPER", kOne},
    {"SUBSTITUTE", kThree},
    {"TEXT", kOneOrTwo},
    {"TRIM", kOne},
    {"UPPER", kOne},
    {"VALUE", kOne},
    {"YEAR", kOne},
}};

}  // namespace

std::string DerivedColumnError::display() const {
    struct Text {
        std::string operator()(const FunctionNotAvailable& e) const {
            return fmt::format("function `{}` is not available in data view derived columns", e.name);
        }
        std::string operator()(const UnsupportedShape& e) const {
            return fmt::format("formula shape not supported in derived columns: {}", e.reason);
        }
        std::string operator()(const ArgumentCount& e) const {
            return fmt::format("function `{}` expects {} argument(s), got {}", e.name, e.expected, e.got);
        }
        std::string operator()(const ColumnNotFound& e) const {
            return fmt::format("column index {} not found in this view", e.index);
        }
    };
    return std::visit(Text{}, kind);
}

std::optional<DerivedArity> derived_function_arity(std::string_view upper_name) {
    const auto it = std::lower_bound(kFunctions.begin(), kFunctions.end(), upper_name,
                                     [](const Entry& e, std::string_view n) { return e.name < n; });
    if (it == kFunctions.end() || it->name != upper_name) return std::nullopt;
    return it->arity;
}

size_t derived_function_count() { return kFunctions.size(); }

std::optional<DerivedColumnError> check_derived_call(std::string_view name_as_typed, uint64_t argc) {
    std::string name = sheetcore::ascii_uppercase(name_as_typed);
    const std::optional<DerivedArity> arity = derived_function_arity(name);
    if (!arity) return DerivedColumnError{DerivedColumnError::FunctionNotAvailable{std::move(name)}};
    if (argc < arity->min || (arity->max && argc > *arity->max)) {
        return DerivedColumnError{DerivedColumnError::ArgumentCount{std::move(name), std::string(arity->expected), argc}};
    }
    return std::nullopt;
}

}  // namespace datatable

namespace datatable {

bool DerivedColumnScope::is_number_column(uint64_t col) const {
    if (col >= data_column_names.size() || col >= data_column_types.size()) return false;
    static constexpr std::array<std::string_view, 12> kNumbers = {
        "TINYINT", "SMALLINT", "INTEGER", "BIGINT", "HUGEINT", "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT",
        "UHUGEINT", "FLOAT", "DOUBLE"};
    const std::string& type = data_column_types[col];
    return type.starts_with("DECIMAL") || std::find(kNumbers.begin(), kNumbers.end(), type) != kNumbers.end();
}

bool DerivedColumnScope::is_date_column(uint64_t col) const {
    if (col >= data_column_names.size() || col >= data_column_types.size()) return false;
    if (data_column_types[col] == "DATE") return true;
    return is_text_column(col) &&
           std::find(date_text_columns.begin(), date_text_columns.end(), col) != date_text_columns.end();
}

bool DerivedColumnScope::is_integer_column(uint64_t col) const {
    if (col >= data_column_names.size() || col >= data_column_types.size()) return false;
    static constexpr std::array<std::string_view, 8> kIntegers = {"TINYINT",   "SMALLINT",  "INTEGER",  "BIGINT",
                                                                  "UTINYINT",  "USMALLINT", "UINTEGER", "UBIGINT"};
    return std::find(kIntegers.begin(), kIntegers.end(), data_column_types[col]) != kIntegers.end();
}

platform::Result<ColumnSource, DerivedColumnError> DerivedColumnScope::resolve_column(uint64_t col) const {
    if (col < data_column_names.size()) return ColumnSource{ColumnSource::Name{data_column_names[col]}};
    if (auto it = derived_sql.find(col); it != derived_sql.end()) return ColumnSource{ColumnSource::Sql{it->second}};
    return DerivedColumnError{DerivedColumnError::ColumnNotFound{col}};
}

namespace derived_column {

namespace {

using formula::CallArg;
using formula::Expr;

DerivedColumnError unsupported(std::string reason) {
    return DerivedColumnError{DerivedColumnError::UnsupportedShape{std::move(reason)}};
}

// Whether the scope is a sheet's own relation, its column types known: its
// derived columns read blanks, compare texts and round as the sheet does.
bool sheet_relation(const DerivedColumnScope& scope) { return !scope.data_column_types.empty(); }

// The grid column that an expression or a call argument reads directly (a
// cell, a one-column range or a whole column), if any.
std::optional<uint64_t> column_read(const Expr& e) {
    if (const auto* c = e.get_if<Expr::CellRef>()) return c->col;
    if (const auto* w = e.get_if<Expr::Column>()) return w->col;
    if (const auto* r = e.get_if<Expr::Range>(); r && r->col0 == r->col1) return r->col0;
    return std::nullopt;
}

std::optional<uint64_t> column_read(const CallArg& arg) {
    if (const Expr* e = arg.expr()) return column_read(*e);
    if (const auto* r = arg.get_if<CallArg::Range>(); r && r->col0 == r->col1) return r->col0;
    if (const auto* w = arg.get_if<CallArg::Column>()) return w->col;
    return std::nullopt;
}

// The data column of texts read directly, if any.
template <class Node>
std::optional<uint64_t> text_column_read(const Node& node, const DerivedColumnScope& scope) {
    const std::optional<uint64_t> col = column_read(node);
    if (col && scope.is_text_column(*col)) return col;
    return std::nullopt;
}

// A column of texts read as numbers: DuckDB's cast trims the white space
// around a number, as the sheet's reading does; a text that is no number
// reads as NULL (an empty cell) instead of failing the whole column.
std::string as_number(const std::string& sql) { return fmt::format("TRY_CAST({} AS DOUBLE)", sql); }

// The functions whose every argument is a number.
bool numeric_function(std::string_view upper_name) {
    constexpr std::array<std::string_view, 10> kNumeric = {"ABS",   "CEILING", "EXP",   "FLOOR", "LN",
                                                          "LOG10", "POW",     "POWER", "ROUND", "SQRT"};
    return std::find(kNumeric.begin(), kNumeric.end(), upper_name) != kNumeric.end();
}

// Whether an expression's SQL is a number: a numeric literal, arithmetic,
// a sign or a percentage, or a call of a numeric function.
bool reads_as_number(const Expr& e) {
    switch (e.kind()) {
        case formula::ExprKind::Number:
        case formula::ExprKind::Binary:
        case formula::ExprKind::Neg:
        case formula::ExprKind::Percent: return true;
        case formula::ExprKind::Call: return numeric_function(sheetcore::ascii_uppercase(e.get<Expr::Call>().name));
        default: return false;
    }
}

// A data column read where the formula computes with a number, as the
// sheet reads the cell: a blank (NULL, or the empty text of a column of
// texts) is 0, and a column of texts gives its numbers (NULL for a text
// that is none). Unchanged where the column's type is unknown.
template <class Node>
std::string number_read(const Node& node, std::string sql, const DerivedColumnScope& scope) {
    const std::optional<uint64_t> col = column_read(node);
    if (!col) return sql;
    // Another derived column may hold texts (IFERROR's fallback "", IF's
    // text branch) or flags: its numbers as the sheet reads them, TRUE as
    // 1, a text that is no number none. DuckDB would refuse the formula.
    if (*col >= scope.data_column_names.size() && scope.derived_sql.count(*col) && sheet_relation(scope))
        return fmt::format("TRY_CAST({} AS DOUBLE)", sql);
    if (scope.is_text_column(*col)) {
        return fmt::format("(CASE WHEN coalesce({0}, '') = '' THEN 0 ELSE {1} END)", sql, as_number(sql));
    }
    if (scope.is_number_column(*col)) {
        // Integers are added and multiplied in DuckDB's widest integer: in
        // their own width DuckDB fails the whole column on the first sum
        // past its range (2000000000 + 2000000000 of a 32-bit column, 1 - 5
        // of an unsigned one), where the sheet computes the number.
        if (scope.is_integer_column(*col)) return fmt::format("CAST(coalesce({}, 0) AS HUGEINT)", sql);
        return fmt::format("coalesce({}, 0)", sql);
    }
    return sql;
}

// A count or position (of a text function, of months), as the sheet reads
// the argument:
// its number (a blank 0, a text that is no number none) cut to its whole
// part, none past DuckDB's BIGINT.
std::string sheet_count(const CallArg& arg, std::string sql, const DerivedColumnScope& scope) {
    return fmt::format("TRY_CAST(trunc(TRY_CAST({} AS DOUBLE)) AS BIGINT)", number_read(arg, std::move(sql), scope));
}

// The number arithmetic over numbers alone gives (1000*60*60*24*365), in
// the sheet's doubles; none where the expression reads anything else, or
// divides by 0. DuckDB would compute it in 32-bit integers and fail the
// whole column past 2147483647.
std::optional<double> constant_value(const Expr& e) {
    if (const auto* n = e.get_if<Expr::Number>()) return n->value;
    if (const auto* neg = e.get_if<Expr::Neg>()) {
        const std::optional<double> x = constant_value(*neg->operand);
        return x ? std::optional<double>(-*x) : std::nullopt;
    }
    if (const auto* b = e.get_if<Expr::Binary>()) {
        const std::optional<double> l = constant_value(*b->lhs);
        const std::optional<double> r = l ? constant_value(*b->rhs) : std::nullopt;
        if (!r) return std::nullopt;
        switch (b->op) {
            case '+': return *l + *r;
            case '-': return *l - *r;
            case '*': return *l * *r;
            case '/': return *r != 0 ? std::optional<double>(*l / *r) : std::nullopt;
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// The functions whose result is TRUE or FALSE.
bool flag_function(std::string_view upper_name) {
    constexpr std::array<std::string_view, 10> kFlags = {"AND",        "ISBLANK",         "ISNULL",        "NOT",
                                                        "OR",         "REGEXTEST",       "STR.CONTAINS",  "STR.DETECT",
                                                        "STR.ENDS_WITH", "STR.STARTS_WITH"};
    return std::find(kFlags.begin(), kFlags.end(), upper_name) != kFlags.end();
}

// A computed flag taken as a number, as the sheet counts TRUE as 1 and
// FALSE as 0 (=(A1>0)*B1, =ABS(A1<0)): DuckDB has no arithmetic on BOOLEAN
// and refuses the formula. Unchanged for anything else (a column of flags
// too: the sheet holds its cells as the texts true and false).
std::string flag_as_number(const Expr* e, std::string sql) {
    if (!e) return sql;
    const bool flag = e->get_if<Expr::Compare>() || e->get_if<Expr::Bool>() ||
                      (e->get_if<Expr::Call>() && flag_function(sheetcore::ascii_uppercase(e->get<Expr::Call>().name)));
    return flag ? fmt::format("CAST({} AS INTEGER)", sql) : sql;
}

// A number as the sheet keeps it: an infinity or NaN (a product or power
// past the largest double, the root of a negative number through POWER)
// is no number, the sheet's #NUM!, which IFERROR replaces; -0 is 0. Its
// SQL is evaluated once, and an integer or a decimal keeps its type.
std::string sheet_number(const std::string& sql) {
    return fmt::format("list_transform([{}], lambda vx_n: CASE WHEN isfinite(vx_n) THEN vx_n + 0 END)[1]", sql);
}

// The functions whose first argument is the text they work on.
bool takes_text(std::string_view upper_name) {
    constexpr std::array<std::string_view, 24> kTextFirst = {
        "LEFT",          "LEN",         "LOWER",           "MID",        "PROPER",     "RIGHT",
        "STR.CONTAINS",  "STR.ENDS_WITH", "STR.LEFT",      "STR.LENGTH", "STR.LOWER",  "STR.PAD",
        "STR.REPLACE",   "STR.REPLACE_ALL", "STR.RIGHT",   "STR.SQUISH", "STR.STARTS_WITH", "STR.SUB",
        "STR.TITLE",     "STR.TRIM",    "STR.UPPER",       "SUBSTITUTE", "TRIM",       "UPPER"};
    return std::find(kTextFirst.begin(), kTextFirst.end(), upper_name) != kTextFirst.end();
}

// A data column read where a text function takes its text, as the sheet
// gives a cell's text: a blank is the empty text, a number its digits (10,
// not DuckDB's 10.0; a decimal's without its padding zeros), a date its
// "YYYY-MM-DD", any other value (a flag, a time stamp, a time) the text the
// view shows of it, where DuckDB would refuse length(TIMESTAMP). Unchanged
// where the column's type is unknown.
template <class Node>
std::string text_read(const Node& node, std::string sql, const DerivedColumnScope& scope) {
    const std::optional<uint64_t> col = column_read(node);
    // Another derived column, whatever it holds: a number its digits as
    // the sheet writes them (20, not 20.0), anything else the text the view
    // shows, a blank the empty text; its SQL is evaluated once. DuckDB
    // would refuse length(DOUBLE).
    if (col && *col >= scope.data_column_names.size() && scope.derived_sql.count(*col) && sheet_relation(scope)) {
        const std::string x = "TRY_CAST(vx_t AS DOUBLE)";
        return fmt::format(
            "coalesce(list_transform([{0}], lambda vx_t: CASE WHEN typeof(vx_t) IN ('DOUBLE', 'FLOAT') OR "
            "typeof(vx_t) LIKE 'DECIMAL%' THEN (CASE WHEN {1} = trunc({1}) AND abs({1}) < 1e15 THEN "
            "CAST(CAST({1} AS BIGINT) AS VARCHAR) ELSE CAST({1} AS VARCHAR) END) ELSE CAST(vx_t AS VARCHAR) END)[1], '')",
            sql, x);
    }
    if (!col || *col >= scope.data_column_types.size() || *col >= scope.data_column_names.size()) return sql;
    const std::string& type = scope.data_column_types[*col];
    if (!scope.is_number_column(*col)) return fmt::format("coalesce(CAST({} AS VARCHAR), '')", sql);
    if (type != "DOUBLE" && type != "FLOAT" && !type.starts_with("DECIMAL"))
        return fmt::format("coalesce(CAST({} AS VARCHAR), '')", sql);
    // A FLOAT's text is the one DuckDB writes for it (0.1, not 0.10000000149).
    const std::string x = type == "FLOAT" ? sql : fmt::format("CAST({} AS DOUBLE)", sql);
    return fmt::format("coalesce(CASE WHEN {0} = trunc({0}) AND abs({0}) < 1e15 THEN CAST(CAST({0} AS BIGINT) AS VARCHAR) "
                       "ELSE CAST({0} AS VARCHAR) END, '')",
                       x);
}

// An argument that a text function takes as a text (the old and new texts
// of SUBSTITUTE, the needle of STR.CONTAINS, a pattern, a pad character),
// as the sheet gives a value's text: a data column as text_read reads it,
// a number literal its digits (3, 2.5), a computed number its digits
// without DuckDB's ".0". DuckDB would refuse replace(VARCHAR, INTEGER).
std::string text_arg(const CallArg& arg, std::string sql, const DerivedColumnScope& scope) {
    if (column_read(arg)) return text_read(arg, std::move(sql), scope);
    const Expr* e = arg.expr();
    if (!e) return sql;
    if (const auto* n = e->get_if<Expr::Number>()) {
        if (!std::isfinite(n->value)) return sql;
        const double x = n->value + 0.0;
        if (x == std::trunc(x) && std::fabs(x) < 1e15) return fmt::format("'{}'", static_cast<int64_t>(x));
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, x);
        return platform::duck::quote_literal(std::string(buf, res.ptr));
    }
    if (!reads_as_number(*e)) return sql;
    const std::string x = fmt::format("CAST({} AS DOUBLE)", sql);
    return fmt::format("CASE WHEN {0} = trunc({0}) AND abs({0}) < 1e15 THEN CAST(CAST({0} AS BIGINT) AS VARCHAR) "
                       "ELSE CAST({0} AS VARCHAR) END",
                       x);
}

// The arguments a text function takes as texts, past what takes_text
// reads: a bit per argument index.
unsigned text_args_of(std::string_view upper_name) {
    if (upper_name == "SUBSTITUTE" || upper_name == "STR.REPLACE_ALL" || upper_name == "STR.REPLACE") return 0b110;
    if (upper_name == "REGEXREPLACE" || upper_name == "STR.REPLACE_REGEX") return 0b111;
    if (upper_name == "REGEXTEST" || upper_name == "STR.DETECT" || upper_name == "REGEXEXTRACT" ||
        upper_name == "STR.EXTRACT")
        return 0b11;
    if (upper_name == "STR.CONTAINS" || upper_name == "STR.STARTS_WITH" || upper_name == "STR.ENDS_WITH") return 0b10;
    if (upper_name == "STR.PAD") return 0b1000;
    return 0;
}

// A data column read as a condition (IF's test, AND, OR and NOT), as the
// sheet takes a cell for true or false: a blank is false, a number other
// than 0 true, and of the other texts only FALSE (in any case) is false.
// DuckDB would fail the column on a text it cannot read as a flag (10,
// yes). Unchanged where the column's type is unknown or a flag.
template <class Node>
std::string condition_read(const Node& node, std::string sql, const DerivedColumnScope& scope) {
    const std::optional<uint64_t> col = column_read(node);
    if (!col) return sql;
    // Another derived column, of any type (texts, numbers or flags), taken
    // as the sheet takes its cell; DuckDB would fail the whole column on a
    // text it cannot read as a flag.
    if (*col >= scope.data_column_names.size() && scope.derived_sql.count(*col) && sheet_relation(scope)) {
        const std::string text = fmt::format("CAST({} AS VARCHAR)", sql);
        return fmt::format("(CASE WHEN coalesce({0}, '') = '' THEN FALSE WHEN {1} IS NOT NULL THEN {1} <> 0 "
                           "ELSE lower({0}) <> 'false' END)",
                           text, fmt::format("TRY_CAST({} AS DOUBLE)", sql));
    }
    if (scope.is_text_column(*col)) {
        return fmt::format("(CASE WHEN coalesce({0}, '') = '' THEN FALSE WHEN {1} IS NOT NULL THEN {1} <> 0 "
                           "ELSE lower({0}) <> 'false' END)",
                           sql, as_number(sql));
    }
    if (scope.is_number_column(*col)) return fmt::format("(coalesce({}, 0) <> 0)", sql);
    return sql;
}

// A sum or difference of a date column's cell and a number of days, as the
// sheet adds days to a date cell: a date, the number cut to its whole part.
// A cell that is no date, or a count past DuckDB's INTEGER, gives no date.
// None where neither side is such a cell (or both are: the sheet's
// difference of two dates is a duration).
std::optional<SqlResult> date_shift(const Expr::Binary& b, const DerivedColumnScope& scope);

// An operand of arithmetic.
SqlResult number_operand(const Expr& e, const DerivedColumnScope& scope) {
    SqlResult sql = translate(e, scope);
    if (!sql) return sql;
    if (sheet_relation(scope)) sql = flag_as_number(&e, std::move(*sql));
    return number_read(e, std::move(*sql), scope);
}

// A call argument in row scope.
SqlResult translate_arg(const CallArg& arg, const DerivedColumnScope& scope) {
    switch (arg.kind()) {
        case formula::CallArgKind::Expr: return translate(*arg.expr(), scope);
        case formula::CallArgKind::Range: {
            const auto& r = *arg.get_if<CallArg::Range>();
            if (r.col0 != r.col1) return unsupported("multi-column range in derived column");
            return column_ref(r.col0, scope);
        }
        case formula::CallArgKind::SheetRange: return unsupported("cross-sheet range in derived column");
        case formula::CallArgKind::Column: return column_ref(arg.get_if<CallArg::Column>()->col, scope);
    }
    return unsupported("unknown argument");
}

// How a date argument becomes a DATE: over a sheet's relation a text that
// is no date gives no date in its row alone (the sheet's #VALUE!, which
// IFERROR replaces), where DuckDB's cast fails the whole column on it.
const char* date_cast_of(const DerivedColumnScope& scope) { return sheet_relation(scope) ? "TRY_CAST" : "CAST"; }

// DATEADD(date, count, unit): the unit must be a literal the interval
// parser knows.
SqlResult translate_dateadd(const std::vector<CallArg>& args, const DerivedColumnScope& scope) {
    SqlResult date = translate_arg(args[0], scope);
    if (!date) return date;
    SqlResult count = translate_arg(args[1], scope);
    if (!count) return count;
    // Over a sheet's relation the count is the number the sheet reads (a
    // CSV's text, a blank as 0), whole months and years cut to their whole
    // part as the sheet cuts them; DuckDB's cast would round 1.5 to 2.
    const bool sheet = sheet_relation(scope);
    const Expr* unit_expr = args[2].expr();
    const Expr::Str* unit_text = unit_expr ? unit_expr->get_if<Expr::Str>() : nullptr;
    if (!unit_text) return unsupported("DATEADD unit must be a literal string in a derived column");
    using U = sheetcore::IntervalUnit;
    const U unit = U::parse(unit_text->text);
    std::string_view interval;
    bool bigint_count = false;
    bool date_cast = true;
    switch (unit.kind) {
        case U::Second: interval = "INTERVAL '1 second'"; date_cast = false; break;
        case U::Minute: interval = "INTERVAL '1 minute'"; date_cast = false; break;
        case U::Hour: interval = "INTERVAL '1 hour'"; date_cast = false; break;
        case U::Day: interval = "INTERVAL '1 day'"; break;
        case U::Week: interval = "INTERVAL '7 days'"; break;
        case U::Month: interval = "INTERVAL '1 month'"; bigint_count = true; break;
        case U::Quarter: interval = "INTERVAL '3 months'"; bigint_count = true; break;
        case U::Year: interval = "INTERVAL '1 year'"; bigint_count = true; break;
        case U::None: return unsupported("DATEADD: unknown unit");
    }
    const std::string n = !bigint_count ? (sheet ? number_read(args[1], *count, scope) : *count)
                          : sheet       ? sheet_count(args[1], *count, scope)
                                        : fmt::format("CAST({} AS BIGINT)", *count);
    std::string sum = fmt::format("({}({} AS DATE) + ({}) * {})", date_cast_of(scope), *date, n, interval);
    if (date_cast) return fmt::format("CAST({} AS DATE)", sum);
    return sum;
}

// The functions whose result is a text.
bool text_function(std::string_view upper_name) {
    constexpr std::array<std::string_view, 24> kText = {
        "LEFT",         "LOWER",       "MID",         "PROPER",      "REGEXEXTRACT",    "REGEXREPLACE",
        "RIGHT",        "STR.EXTRACT", "STR.LEFT",    "STR.LOWER",   "STR.PAD",         "STR.REPLACE",
        "STR.REPLACE_ALL", "STR.REPLACE_REGEX", "STR.RIGHT", "STR.SQUISH", "STR.SUB",   "STR.TITLE",
        "STR.TRIM",     "STR.UPPER",   "SUBSTITUTE",  "TEXT",        "TRIM",            "UPPER"};
    return std::find(kText.begin(), kText.end(), upper_name) != kText.end();
}

// Whether an operand of a comparison is a text: a text literal, a column
// of texts or a call of a text function.
bool reads_as_text(const Expr& e, const DerivedColumnScope& scope) {
    if (e.get_if<Expr::Str>()) return true;
    if (text_column_read(e, scope)) return true;
    if (const auto* call = e.get_if<Expr::Call>()) return text_function(sheetcore::ascii_uppercase(call->name));
    return false;
}

// A comparison with a text on one side, as the sheet compares two cells:
// when both sides are numbers (a text that reads as one, or a blank) their
// numbers are compared, otherwise their texts regardless of case, a blank
// as the empty text. So "10" > "9" of a CSV's columns holds, and "apple"
// equals "APPLE".
std::string sheet_comparison(std::string_view op, const std::string& lhs, const std::string& rhs) {
    const std::string a = fmt::format("CAST({} AS VARCHAR)", lhs);
    const std::string b = fmt::format("CAST({} AS VARCHAR)", rhs);
    // DuckDB's cast also reads digits grouped by "_", which the sheet keeps
    // as a text.
    const auto number = [](const std::string& t) {
        return fmt::format("(CASE WHEN NOT contains({0}, '_') THEN TRY_CAST({0} AS DOUBLE) END)", t);
    };
    const auto numeric = [&](const std::string& t) {
        return fmt::format("(coalesce({0}, '') = '' OR {1} IS NOT NULL)", t, number(t));
    };
    return fmt::format("(CASE WHEN {0} AND {1} THEN coalesce({2}, 0) {6} coalesce({3}, 0) "
                       "ELSE lower(coalesce({4}, '')) {6} lower(coalesce({5}, '')) END)",
                       numeric(a), numeric(b), number(a), number(b), a, b, op);
}

// ROUND as the sheet rounds, through the sheet's own rounding (a typed
// half such as 1.005 at 2 digits away from zero, though 1.005 * 100 is
// 100.49999999999999; whole multiples for negative digits; large numbers
// and digits past 22 on their decimal text), where DuckDB's round takes
// the scaled double as it is. A blank digits count is 0, and a result that
// is no finite number (a power of ten past the largest double) no number,
// the sheet's #NUM!.
std::string sheet_round(const std::string& x_sql, const std::string* digits_sql) {
    const std::string digits = digits_sql ? fmt::format("coalesce(CAST({} AS DOUBLE), 0)", *digits_sql) : "0";
    return sheet_number(fmt::format("{}(CAST({} AS DOUBLE), {})", duck_exec::kSheetRoundFunction, x_sql, digits));
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// PROPER: DuckDB has no initcap, so each character is upper-cased at a
// word start (the first character, or after white space, an apostrophe or
// a hyphen) and lower-cased elsewhere, as the formula engine does. The
// lambda's parameter is named so that it occurs nowhere in the text's SQL.
std::string proper_case(const std::string& text) {
    std::string pos = "pos";
    while (text.find(pos) != std::string::npos) pos += '_';
    return fmt::format(
        "array_to_string(list_transform(generate_series(1, length({0})), lambda {1}: CASE WHEN {1} = 1 OR "
        "regexp_matches(substring({0}, {1} - 1, 1), '[\\s''-]') THEN upper(substring({0}, {1}, 1)) "
        "ELSE lower(substring({0}, {1}, 1)) END), '')",
        text, pos);
}

}  // namespace

std::string number_literal(double x) {
    if (!std::isfinite(x)) return "NULL";
    if (x == std::trunc(x) && std::fabs(x) < 1e16) return fmt::format("{}", static_cast<int64_t>(x));
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

SqlResult column_ref(uint64_t col, const DerivedColumnScope& scope) {
    auto source = scope.resolve_column(col);
    if (!source) return source.error();
    if (const auto* name = std::get_if<ColumnSource::Name>(&source->source)) {
        return platform::duck::quote_identifier(name->name);
    }
    return "(" + std::get<ColumnSource::Sql>(source->source).sql + ")";
}

SqlResult translate(const Expr& expr, const DerivedColumnScope& scope) {
    switch (expr.kind()) {
        case formula::ExprKind::Number: return number_literal(expr.get<Expr::Number>().value);
        case formula::ExprKind::Str: return platform::duck::quote_literal(expr.get<Expr::Str>().text);
        case formula::ExprKind::Bool: return std::string(expr.get<Expr::Bool>().value ? "TRUE" : "FALSE");
        case formula::ExprKind::CellRef: return column_ref(expr.get<Expr::CellRef>().col, scope);
        case formula::ExprKind::Range: {
            const auto& r = expr.get<Expr::Range>();
            if (r.col0 != r.col1) return unsupported("multi-column range in a row-scope derived column");
            return column_ref(r.col0, scope);
        }
        case formula::ExprKind::SheetCell:
        case formula::ExprKind::SheetRange: return unsupported("cross-sheet references in derived columns");
        case formula::ExprKind::Call: {
            const auto& call = expr.get<Expr::Call>();
            return translate_call(call.name, call.args, scope);
        }
        case formula::ExprKind::Binary: {
            const auto& b = expr.get<Expr::Binary>();
            if (sheet_relation(scope)) {
                const std::optional<double> folded = constant_value(expr);
                if (folded && std::isfinite(*folded)) return number_literal(*folded + 0.0);
                if (std::optional<SqlResult> shifted = date_shift(b, scope)) return std::move(*shifted);
            }
            SqlResult lhs = number_operand(*b.lhs, scope);
            if (!lhs) return lhs;
            SqlResult rhs = number_operand(*b.rhs, scope);
            if (!rhs) return rhs;
            std::string sql;
            switch (b.op) {
                case '+':
                case '-':
                case '*': sql = fmt::format("({} {} {})", *lhs, b.op, *rhs); break;
                case '/': {
                    // A division by zero is an error to the sheet, never
                    // DuckDB's infinity or NaN: it gives no number (an empty
                    // cell), which IFERROR then replaces. A divisor that is
                    // a number other than 0 needs no test.
                    const auto* divisor = b.rhs->get_if<Expr::Number>();
                    if (divisor && divisor->value != 0) sql = fmt::format("({} / {})", *lhs, *rhs);
                    else sql = fmt::format("({} / NULLIF({}, 0))", *lhs, *rhs);
                    break;
                }
                case '^': sql = fmt::format("power({}, {})", *lhs, *rhs); break;
                default: return unsupported("unknown binary operator");
            }
            return sheet_relation(scope) ? sheet_number(sql) : sql;
        }
        case formula::ExprKind::Compare: {
            const auto& c = expr.get<Expr::Compare>();
            SqlResult lhs = translate(*c.lhs, scope);
            if (!lhs) return lhs;
            SqlResult rhs = translate(*c.rhs, scope);
            if (!rhs) return rhs;
            std::string_view op;
            if (c.op == "<>" || c.op == "!=") op = "<>";
            else if (c.op == "<=" || c.op == ">=" || c.op == "<" || c.op == "=" || c.op == ">") op = c.op;
            else return unsupported("unknown comparison");
            // Over the sheet's own relation (its column types known) a text
            // on either side is compared as the sheet compares cells.
            const bool number_side = reads_as_number(*c.lhs) || reads_as_number(*c.rhs);
            if (sheet_relation(scope) && !number_side &&
                (reads_as_text(*c.lhs, scope) || reads_as_text(*c.rhs, scope)))
                return sheet_comparison(op, *lhs, *rhs);
            // A column compared with a number compares its numbers.
            if (reads_as_number(*c.rhs)) lhs = number_read(*c.lhs, std::move(*lhs), scope);
            if (reads_as_number(*c.lhs)) rhs = number_read(*c.rhs, std::move(*rhs), scope);
            return fmt::format("({} {} {})", *lhs, op, *rhs);
        }
        case formula::ExprKind::Neg: {
            SqlResult operand = number_operand(*expr.get<Expr::Neg>().operand, scope);
            if (!operand) return operand;
            std::string sql = fmt::format("(-({}))", *operand);
            return sheet_relation(scope) ? sheet_number(sql) : sql;
        }
        case formula::ExprKind::Percent: {
            SqlResult operand = number_operand(*expr.get<Expr::Percent>().operand, scope);
            if (!operand) return operand;
            std::string sql = fmt::format("(({}) / 100.0)", *operand);
            return sheet_relation(scope) ? sheet_number(sql) : sql;
        }
        case formula::ExprKind::Column: return column_ref(expr.get<Expr::Column>().col, scope);
        case formula::ExprKind::Name:
            if (expr.get<Expr::Name>().text.starts_with('#')) {
                return unsupported(fmt::format("the error value {} in derived columns", expr.get<Expr::Name>().text));
            }
            return unsupported("lambda functions in derived columns");
        case formula::ExprKind::Lambda: return unsupported("lambda functions in derived columns");
    }
    return unsupported("unknown node");
}

namespace {

std::optional<SqlResult> date_shift(const Expr::Binary& b, const DerivedColumnScope& scope) {
    if (b.op != '+' && b.op != '-') return std::nullopt;
    const std::optional<uint64_t> left = column_read(*b.lhs);
    const std::optional<uint64_t> right = column_read(*b.rhs);
    const bool left_date = left && scope.is_date_column(*left);
    const bool right_date = right && scope.is_date_column(*right);
    // Days minus a date is a number to the sheet, not a date.
    if (left_date == right_date || (right_date && b.op == '-')) return std::nullopt;
    const Expr& date = left_date ? *b.lhs : *b.rhs;
    const Expr& days = left_date ? *b.rhs : *b.lhs;
    SqlResult date_sql = translate(date, scope);
    if (!date_sql) return date_sql;
    SqlResult days_sql = number_operand(days, scope);
    if (!days_sql) return days_sql;
    return SqlResult(fmt::format("(TRY_CAST({} AS DATE) {} TRY_CAST(trunc({}) AS INTEGER))", *date_sql, b.op,
                                 *days_sql));
}

}  // namespace

SqlResult translate_call(std::string_view name_as_typed, const std::vector<CallArg>& args,
                         const DerivedColumnScope& scope) {
    if (auto refused = check_derived_call(name_as_typed, args.size())) return *refused;
    const std::string name = sheetcore::ascii_uppercase(name_as_typed);
    if (name == "DATEADD") return translate_dateadd(args, scope);

    std::vector<std::string> p;
    p.reserve(args.size());
    const bool numeric = numeric_function(name);
    const bool text_first = takes_text(name);
    for (const CallArg& arg : args) {
        SqlResult sql = translate_arg(arg, scope);
        if (!sql) return sql;
        const bool condition = name == "AND" || name == "OR" || name == "NOT" || (name == "IF" && p.empty());
        if (numeric && sheet_relation(scope)) sql = flag_as_number(arg.expr(), std::move(*sql));
        if (numeric) p.push_back(number_read(arg, std::move(*sql), scope));
        else if (condition) p.push_back(condition_read(arg, std::move(*sql), scope));
        else if (text_first && p.empty()) p.push_back(text_read(arg, std::move(*sql), scope));
        else p.push_back(std::move(*sql));
    }
    const auto n = p.size();
    if (sheet_relation(scope)) {
        const unsigned texts = text_args_of(name);
        for (size_t i = 0; i < n; ++i)
            if (texts & (1u << i)) p[i] = text_arg(args[i], std::move(p[i]), scope);
    }
    const auto is = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };

    // A text on one side and a number on the other, as in
    // =IF(B1=0, "n/a", A1/B1) or =IFERROR(A1/B1, ""), give the number's
    // text: DuckDB would read the text as a number and fail the column.
    const auto text_alike = [&](size_t a, size_t b) {
        const Expr* ea = args[a].expr();
        const Expr* eb = args[b].expr();
        const bool ta = ea && reads_as_text(*ea, scope);
        const bool tb = eb && reads_as_text(*eb, scope);
        if (ta && !tb) p[b] = fmt::format("CAST({} AS VARCHAR)", p[b]);
        if (tb && !ta) p[a] = fmt::format("CAST({} AS VARCHAR)", p[a]);
    };
    if (name == "IF") text_alike(1, 2);
    if (name == "IFERROR") text_alike(0, 1);
    if (name == "IF") return fmt::format("CASE WHEN {} THEN {} ELSE {} END", p[0], p[1], p[2]);
    if (name == "AND") return "(" + joined(p, " AND ") + ")";
    if (name == "OR") return "(" + joined(p, " OR ") + ")";
    if (name == "NOT") return fmt::format("(NOT {})", p[0]);
    if (name == "IFERROR") {
        // A cell of the data holds no error: a blank one is blank to the
        // sheet's IFERROR, not the fallback (a NULL of a computed value
        // stands for an error and takes it).
        const std::optional<uint64_t> read = column_read(args[0]);
        if (sheet_relation(scope) && read && *read < scope.data_column_names.size()) return p[0];
        return fmt::format("COALESCE({}, {})", p[0], p[1]);
    }
    if (is({"ISNULL", "ISBLANK"})) return fmt::format("({} IS NULL)", p[0]);
    if (name == "ABS") return fmt::format("abs({})", p[0]);
    // Over a sheet's relation a number outside the function's domain gives
    // no number, as the sheet gives #NUM! for that row alone: DuckDB would
    // fail the whole column on the first negative root or logarithm of 0.
    if (name == "SQRT" && sheet_relation(scope)) return fmt::format("(CASE WHEN {0} >= 0 THEN sqrt({0}) END)", p[0]);
    if (name == "LN" && sheet_relation(scope)) return fmt::format("(CASE WHEN {0} > 0 THEN ln({0}) END)", p[0]);
    if (name == "LOG10" && sheet_relation(scope)) return fmt::format("(CASE WHEN {0} > 0 THEN log({0}) END)", p[0]);
    // A power past the largest double or the root of a negative number,
    // and the -0 of a rounding up or down, as the sheet keeps numbers.
    if (sheet_relation(scope)) {
        if (name == "EXP") return sheet_number(fmt::format("exp({})", p[0]));
        if (is({"POWER", "POW"})) return sheet_number(fmt::format("power({}, {})", p[0], p[1]));
        if (name == "FLOOR") return sheet_number(fmt::format("floor({})", p[0]));
        if (name == "CEILING") return sheet_number(fmt::format("ceil({})", p[0]));
    }
    if (name == "SQRT") return fmt::format("sqrt({})", p[0]);
    if (name == "EXP") return fmt::format("exp({})", p[0]);
    if (name == "LN") return fmt::format("ln({})", p[0]);
    if (name == "LOG10") return fmt::format("log({})", p[0]);
    if (is({"POWER", "POW"})) return fmt::format("power({}, {})", p[0], p[1]);
    if (name == "ROUND") {
        if (sheet_relation(scope)) return sheet_round(p[0], n > 1 ? &p[1] : nullptr);
        return n == 1 ? fmt::format("round({})", p[0]) : fmt::format("round({}, {})", p[0], p[1]);
    }
    if (name == "FLOOR") return fmt::format("floor({})", p[0]);
    if (name == "CEILING") return fmt::format("ceil({})", p[0]);
    if (name == "VALUE") return fmt::format("CAST({} AS DOUBLE)", p[0]);
    // Over a sheet's relation the format is applied as the sheet applies
    // it (TEXT(0.5, "0%") is 50%); elsewhere it is counted and translated,
    // then not used.
    if (name == "TEXT" && n == 2 && sheet_relation(scope)) {
        return fmt::format("{}(CAST({} AS VARCHAR), CAST({} AS VARCHAR))", duck_exec::kSheetTextFunction, p[0], p[1]);
    }
    if (name == "TEXT") return fmt::format("CAST({} AS VARCHAR)", p[0]);
    if (is({"LEN", "STR.LENGTH"})) return fmt::format("length({})", p[0]);
    // The sheet's case mappings, not DuckDB's one character to one.
    if (is({"LOWER", "STR.LOWER"})) return fmt::format("{}({})", duck_exec::kSheetLowerFunction, p[0]);
    if (is({"UPPER", "STR.UPPER"})) return fmt::format("{}({})", duck_exec::kSheetUpperFunction, p[0]);
    if (is({"PROPER", "STR.TITLE"})) return proper_case(p[0]);
    if (is({"TRIM", "STR.SQUISH"})) return fmt::format("regexp_replace(trim({}), '\\s+', ' ', 'g')", p[0]);
    if (name == "STR.TRIM") return fmt::format("regexp_replace(regexp_replace({}, '^\\s+', ''), '\\s+$', '')", p[0]);
    // Over a sheet's relation a count or position is read as the sheet
    // reads it: a number held as a text, a blank as 0, a fraction cut to
    // its whole part (DuckDB binds none of them to its BIGINT), and a
    // negative count or a position below 1 gives no text, the sheet's
    // #VALUE!, where DuckDB would count from the other end.
    if (sheet_relation(scope) && is({"LEFT", "STR.LEFT", "RIGHT", "STR.RIGHT", "MID", "STR.SUB", "STR.PAD"})) {
        for (size_t i = 1; i < n && i < (name == "STR.PAD" ? 2u : 3u); ++i) p[i] = sheet_count(args[i], p[i], scope);
        const std::string count = n > 1 ? p[1] : "1";
        if (is({"LEFT", "STR.LEFT"})) return fmt::format("(CASE WHEN {1} >= 0 THEN left({0}, {1}) END)", p[0], count);
        if (is({"RIGHT", "STR.RIGHT"})) return fmt::format("(CASE WHEN {1} >= 0 THEN right({0}, {1}) END)", p[0], count);
        if (n == 3 && name != "STR.PAD") {
            return fmt::format("(CASE WHEN {1} >= 1 AND {2} >= 0 THEN substring({0}, {1}, {2}) END)", p[0], p[1], p[2]);
        }
        if (name != "STR.PAD") return fmt::format("(CASE WHEN {1} >= 1 THEN substring({0}, {1}) END)", p[0], p[1]);
        // A text longer than the width stays whole: DuckDB's lpad and rpad
        // would cut it to the width.
        p[1] = fmt::format("TRY_CAST((CASE WHEN {0} >= 0 THEN greatest({0}, length({1})) END) AS INTEGER)", p[1], p[0]);
    }
    if (is({"LEFT", "STR.LEFT"})) return fmt::format("left({}, {})", p[0], n > 1 ? p[1] : "1");
    if (is({"RIGHT", "STR.RIGHT"})) return fmt::format("right({}, {})", p[0], n > 1 ? p[1] : "1");
    if (name == "MID") return fmt::format("substring({}, {}, {})", p[0], p[1], p[2]);
    if (name == "STR.SUB") {
        return n == 2 ? fmt::format("substring({}, {})", p[0], p[1])
                      : fmt::format("substring({}, {}, {})", p[0], p[1], p[2]);
    }
    if (name == "STR.CONTAINS") return fmt::format("contains({}, {})", p[0], p[1]);
    if (name == "STR.STARTS_WITH") return fmt::format("starts_with({}, {})", p[0], p[1]);
    if (name == "STR.ENDS_WITH") return fmt::format("ends_with({}, {})", p[0], p[1]);
    if (is({"REGEXTEST", "STR.DETECT"})) return fmt::format("regexp_matches({}, {})", p[0], p[1]);
    if (is({"REGEXEXTRACT", "STR.EXTRACT"})) return fmt::format("nullif(regexp_extract({}, {}, 0), '')", p[0], p[1]);
    if (is({"REGEXREPLACE", "STR.REPLACE_REGEX"})) {
        return fmt::format("regexp_replace({}, {}, {}, 'g')", p[0], p[1], p[2]);
    }
    if (is({"SUBSTITUTE", "STR.REPLACE_ALL"})) {
        return fmt::format("CASE WHEN length({1}) = 0 THEN {0} ELSE replace({0}, {1}, {2}) END", p[0], p[1], p[2]);
    }
    if (name == "STR.REPLACE") {
        return fmt::format("CASE WHEN length({1}) = 0 THEN {0} ELSE regexp_replace({0}, regexp_escape({1}), {2}) END",
                           p[0], p[1], p[2]);
    }
    if (name == "STR.PAD") {
        const std::string side = n > 2 ? p[2] : "'left'";
        const std::string pad = n > 3 ? p[3] : "' '";
        return fmt::format(
            "CASE WHEN lower({2}) = 'left' THEN lpad({0}, {1}, {3}) WHEN lower({2}) = 'right' THEN rpad({0}, {1}, {3}) "
            "WHEN lower({2}) = 'both' THEN lpad(rpad({0}, CAST({1} AS INTEGER) - CAST((CAST({1} AS INTEGER) - length({0})) // 2 AS INTEGER), "
            "{3}), {1}, {3}) ELSE NULL END",
            p[0], p[1], side, pad);
    }
    const char* to_date = date_cast_of(scope);
    if (name == "YEAR") return fmt::format("year({}({} AS DATE))", to_date, p[0]);
    if (name == "MONTH") return fmt::format("month({}({} AS DATE))", to_date, p[0]);
    if (name == "DAY") return fmt::format("day({}({} AS DATE))", to_date, p[0]);
    if (name == "DAYS") {
        return fmt::format("date_diff('day', {0}({1} AS DATE), {0}({2} AS DATE))", to_date, p[1], p[0]);
    }
    if (is({"EDATE", "EOMONTH"}) && sheet_relation(scope)) p[1] = sheet_count(args[1], p[1], scope);
    if (name == "EDATE") {
        return fmt::format("CAST(({}({} AS DATE) + CAST({} AS BIGINT) * INTERVAL '1 month') AS DATE)", to_date, p[0],
                           p[1]);
    }
    if (name == "EOMONTH") {
        return fmt::format("last_day({}({} AS DATE) + CAST({} AS BIGINT) * INTERVAL '1 month')", to_date, p[0], p[1]);
    }
    // Every name of the table has its form above.
    return DerivedColumnError{DerivedColumnError::FunctionNotAvailable{name}};
}

void collect_column_refs(const Expr& expr, std::vector<uint64_t>& out) {
    std::vector<const Expr*> todo{&expr};
    while (!todo.empty()) {
        const Expr* e = todo.back();
        todo.pop_back();
        switch (e->kind()) {
            case formula::ExprKind::CellRef: out.push_back(e->get<Expr::CellRef>().col); break;
            case formula::ExprKind::Column: out.push_back(e->get<Expr::Column>().col); break;
            case formula::ExprKind::Range: {
                const auto& r = e->get<Expr::Range>();
                for (uint64_t c = r.col0; c <= r.col1; ++c) out.push_back(c);
                break;
            }
            case formula::ExprKind::Call:
                for (const CallArg& arg : e->get<Expr::Call>().args) {
                    if (const auto* r = arg.get_if<CallArg::Range>()) {
                        for (uint64_t c = r->col0; c <= r->col1; ++c) out.push_back(c);
                    } else if (const auto* w = arg.get_if<CallArg::Column>()) {
                        out.push_back(w->col);
                    }
                }
                break;
            default: break;
        }
        // Children (call expression arguments, operands, lambda bodies).
        std::vector<const Expr*> children;
        formula::for_each_child(*e, [&](const formula::Box<Expr>& child) { children.push_back(child.get()); });
        for (auto it = children.rbegin(); it != children.rend(); ++it) todo.push_back(*it);
    }
}

}  // namespace derived_column
}  // namespace datatable
