// The argument readers of the general path over ranges, whole columns, range
// bindings and expressions.
#include "formula-vm/functions/args.h"

#include "formula-vm/duck.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "sheetcore/dates.h"
#include "sheetcore/value.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace functions {
namespace {

constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kScanLastRow = 1000000;
constexpr std::uint64_t kEmptyRunStop = 64;

// A rectangle to read, with its sheet (none: the own sheet).
struct Area {
    std::optional<std::string_view> sheet;
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t row1 = 0;
    std::uint64_t col1 = 0;
};

const LambdaBinding* find_binding(const EvalContext& ctx, std::string_view name) {
    for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
        if (vm::ascii_iequal(it->name, name)) return &*it;
    }
    return nullptr;
}

// Another sheet's rectangle; a whole column that was not bounded to that
// sheet's used rows (formula::bound_sheet_columns) runs as far as an own
// whole column scans.
Area sheet_area(const formula::SheetCellRange& r) {
    const std::uint64_t row1 = formula::is_sheet_column(r) ? kScanLastRow : r.row1;
    return Area{std::string_view(r.sheet), r.row0, r.col0, row1, r.col1};
}

// The area an argument stands for: a range argument, or an expression that
// is a range node or names a binding to a range.
std::optional<Area> area_of(const CallArg& arg, const EvalContext& ctx) {
    if (const auto* r = arg.get_if<CallArg::Range>()) return Area{std::nullopt, r->row0, r->col0, r->row1, r->col1};
    if (const auto* r = arg.get_if<CallArg::SheetRange>()) return sheet_area(*r);
    const Expr* e = arg.expr();
    if (e == nullptr) return std::nullopt;
    if (const auto* r = e->get_if<Expr::Range>()) return Area{std::nullopt, r->row0, r->col0, r->row1, r->col1};
    if (const auto* r = e->get_if<Expr::SheetRange>()) return sheet_area(*r);
    if (const auto* n = e->get_if<Expr::Name>()) {
        const LambdaBinding* b = find_binding(ctx, n->text);
        if (b != nullptr) {
            if (const auto* r = std::get_if<BindingRange>(&b->value)) {
                return Area{r->sheet ? std::optional<std::string_view>(*r->sheet) : std::nullopt, r->row0, r->col0,
                            r->row1, r->col1};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> column_of(const CallArg& arg) {
    if (const auto* c = arg.get_if<CallArg::Column>()) return c->col;
    if (const Expr* e = arg.expr()) {
        if (const auto* c = e->get_if<Expr::Column>()) return c->col;
    }
    return std::nullopt;
}

// A cell's resolved text; with `skip_quoted` none for a cell whose reader
// text is quoted (a text however it reads).
std::optional<std::string> read_cell(const EvalContext& ctx, std::optional<std::string_view> sheet,
                                     std::uint64_t row, std::uint64_t col, bool skip_quoted,
                                     bool* quoted = nullptr) {
    if (!ctx.reader) return cell_text(ctx, sheet, row, col);
    std::string raw = ctx.reader(sheet, row, col);
    const bool is_quoted = !raw.empty() && raw.front() == '\'';
    if (quoted != nullptr) *quoted = is_quoted;
    if (skip_quoted && is_quoted) return std::nullopt;
    return duck::resolve_cell_text(raw, ctx, std::pair{row, col});
}

// Calls visit(text), or visit(text, quoted) for a visitor that asks
// whether the cell was quoted as a text.
template <class Visit>
void visit_read(Visit& visit, std::string text, bool quoted) {
    if constexpr (std::is_invocable_v<Visit&, std::string, bool>) visit(std::move(text), quoted);
    else visit(std::move(text));
}

template <class Visit>
void for_each_area_cell(const Area& a, const EvalContext& ctx, Visit&& visit, bool skip_quoted = false) {
    if (a.row1 < a.row0 || a.col1 < a.col0) return;
    for (std::uint64_t r = a.row0;; ++r) {
        for (std::uint64_t c = a.col0;; ++c) {
            bool quoted = false;
            if (std::optional<std::string> t = read_cell(ctx, a.sheet, r, c, skip_quoted, &quoted))
                visit_read(visit, std::move(*t), quoted);
            if (c == a.col1) break;
        }
        if (r == a.row1) break;
    }
}

// The texts of a whole column that are not empty, one at a time: rows 0 to
// data_rows - 1, or without a row count a scan to row 1,000,000 that ends
// at the 64th empty cell in a row.
template <class Visit>
void for_each_filled_column_cell(std::uint64_t col, const EvalContext& ctx, Visit&& visit, bool skip_quoted = false) {
    if (ctx.data_rows > 0) {
        for (std::uint64_t r = 0; r < ctx.data_rows; ++r) {
            bool quoted = false;
            std::optional<std::string> t = read_cell(ctx, std::nullopt, r, col, skip_quoted, &quoted);
            if (t && !t->empty()) visit_read(visit, std::move(*t), quoted);
        }
        return;
    }
    std::uint64_t empty_run = 0;
    for (std::uint64_t r = 0; r <= kScanLastRow; ++r) {
        bool quoted = false;
        std::optional<std::string> read = read_cell(ctx, std::nullopt, r, col, skip_quoted, &quoted);
        // A skipped cell is filled all the same: the scan goes on past it.
        if (!read) {
            empty_run = 0;
            continue;
        }
        std::string t = std::move(*read);
        if (t.empty()) {
            if (++empty_run >= kEmptyRunStop) break;
            continue;
        }
        empty_run = 0;
        visit_read(visit, std::move(t), quoted);
    }
}

// A whole column positionally: rows 0 to data_rows - 1, or without a row
// count a scan to row 1,000,000 that ends at the 64th empty cell in a row
// (the empty cells before the last text are kept, so rows stay aligned).
std::vector<std::string> column_cells(std::uint64_t col, const EvalContext& ctx) {
    std::vector<std::string> out;
    if (ctx.data_rows > 0) {
        out.reserve(ctx.data_rows < (1u << 20) ? ctx.data_rows : (1u << 20));
        for (std::uint64_t r = 0; r < ctx.data_rows; ++r) out.push_back(cell_text(ctx, std::nullopt, r, col));
        return out;
    }
    std::uint64_t empty_run = 0;
    std::size_t keep = 0;
    for (std::uint64_t r = 0; r <= kScanLastRow; ++r) {
        std::string t = cell_text(ctx, std::nullopt, r, col);
        if (t.empty()) {
            if (++empty_run >= kEmptyRunStop) break;
        } else {
            empty_run = 0;
            keep = out.size() + 1;
        }
        out.push_back(std::move(t));
    }
    out.resize(keep);
    return out;
}

std::optional<double> decimal(std::string_view text) { return vm::parse_decimal(vm::trim_unicode(text)); }

// The number a date, time, date-time or duration text stands for in an
// aggregate: the day count or the seconds since 1970, the fraction of a
// day, or the seconds; none for any other text.
std::optional<double> temporal_number(std::string_view text) {
    const sheetcore::Value v = vm::parse_input(vm::trim_unicode(text));
    if (v.is_date()) return static_cast<double>(v.date_days());
    if (v.is_timestamp()) return static_cast<double>(v.timestamp_seconds());
    if (v.is_time()) return static_cast<double>(v.time_ms()) / 86'400'000.0;
    if (v.is_duration()) return static_cast<double>(v.duration_seconds());
    return std::nullopt;
}

// The numbers of the arguments; with failure given, the first expression
// argument whose evaluation fails is written there. With `skip_quoted` a
// cell quoted as a text gives no number, whatever it spells.
std::vector<double> numbers_of(std::span<const CallArg> args, const EvalContext& ctx,
                               std::string* failure = nullptr, bool skip_quoted = false, bool temporal = false,
                               bool cell_errors = false) {
    std::vector<double> out;
    auto take = [&](std::string_view t) {
        if (const auto x = decimal(t)) out.push_back(*x);
    };
    // With `temporal` (SUM, PRODUCT, AVERAGE, MIN and MAX), a cell holding
    // a date, a time, a date-time or a duration, which reads as its text,
    // counts as its number (days or seconds since 1970, the fraction of a
    // day, seconds), as it does on the machine; COUNT, MEDIAN and the
    // variances pass it over. A cell quoted as a text stays a text.
    auto take_cell = [&](const std::string& t, bool quoted) {
        if (const auto x = decimal(t)) {
            out.push_back(*x);
            return;
        }
        if (quoted) return;
        // A cell showing an error fails the aggregates the machine answers
        // too, the first met in reading order, as they fail there: skipping
        // it would show a sum made without that cell. The median and the
        // variances, which only this path answers, pass it over, as a Data
        // View's aggregates over the same cells do.
        if (failure != nullptr && cell_errors) {
            const std::string_view shown = vm::trim_unicode(t);
            if (sheetcore::CellError::from_literal(shown)) {
                if (failure->empty()) *failure = std::string(shown);
                return;
            }
        }
        if (!temporal) return;
        if (const auto x = temporal_number(t)) out.push_back(*x);
    };
    for (const CallArg& arg : args) {
        // Cells are read one at a time; only the numbers are kept.
        if (const auto col = column_of(arg)) {
            for_each_filled_column_cell(*col, ctx, take_cell, skip_quoted);
            continue;
        }
        if (const auto area = area_of(arg, ctx)) {
            for_each_area_cell(*area, ctx, take_cell, skip_quoted);
            continue;
        }
        if (skip_quoted && reads_quoted_text(arg, ctx)) continue;
        if (auto block = array_call_texts(arg, ctx)) {
            if (auto* texts = std::get_if<std::vector<std::string>>(&*block)) {
                for (const std::string& t : *texts) {
                    // An error in the block fails the aggregates that fail
                    // on an error cell of a range (=SUM(A1:A5*2) over a
                    // text), as the spilled block summed would.
                    if (failure != nullptr && failure->empty() && sheetcore::CellError::from_literal(t)) *failure = t;
                    take(t);
                }
            } else if (failure != nullptr && failure->empty()) {
                *failure = std::get<std::string>(*block);
            }
            continue;
        }
        const EvalResult r = eval(*arg.expr(), ctx);
        if (r.is_ok()) {
            // A cell or a call's date counts as its number; a text in
            // quotes stays a text.
            const bool text = r.quoted || arg.expr()->get_if<Expr::Str>() != nullptr ||
                              (reads_cells(arg) && reads_quoted_text(arg, ctx));
            take_cell(r.text, text);
        } else if (failure != nullptr && failure->empty()) {
            *failure = r.text.empty() || r.text.front() != '#' ? "#" + r.text : r.text;
        }
    }
    return out;
}

}  // namespace

std::optional<std::variant<std::vector<std::string>, std::string>> array_call_texts(const CallArg& arg,
                                                                                   const EvalContext& ctx) {
    if (!ctx.array_calls) return std::nullopt;
    const Expr* e = arg.expr();
    if (e == nullptr) return std::nullopt;
    auto block = ctx.array_calls(*e, ctx);
    if (!block) return std::nullopt;
    if (auto* failed = std::get_if<std::string>(&*block)) {
        if (failed->empty() || failed->front() != '#') failed->insert(0, "#");
        return std::move(*failed);
    }
    std::vector<std::string> out;
    for (std::vector<std::string>& row : std::get<ArrayGrid>(*block))
        for (std::string& t : row) out.push_back(std::move(t));
    return out;
}

std::string cell_text(const EvalContext& ctx, std::optional<std::string_view> sheet, std::uint64_t row,
                      std::uint64_t col) {
    if (!ctx.reader) return std::string();
    return duck::resolve_cell_text(ctx.reader(sheet, row, col), ctx, std::pair{row, col});
}

EvalResult cell_result(const EvalContext& ctx, std::optional<std::string_view> sheet, std::uint64_t row,
                       std::uint64_t col) {
    if (!ctx.reader) return EvalResult::ok(std::string());
    const std::string raw = ctx.reader(sheet, row, col);
    std::string text = duck::resolve_cell_text(raw, ctx, std::pair{row, col});
    if (!raw.empty() && raw.front() == '\'' && !text.empty()) return EvalResult::ok_quoted(std::move(text));
    return EvalResult::ok(std::move(text));
}

std::string arg_text(const CallArg& arg, const EvalContext& ctx) {
    if (const auto* r = arg.get_if<CallArg::Range>()) return cell_text(ctx, std::nullopt, r->row0, r->col0);
    if (const auto* r = arg.get_if<CallArg::SheetRange>()) return cell_text(ctx, r->sheet, r->row0, r->col0);
    if (const auto* c = arg.get_if<CallArg::Column>()) {
        for (std::uint64_t r = 0; r < ctx.data_rows; ++r) {
            std::string t = cell_text(ctx, std::nullopt, r, c->col);
            if (!t.empty()) return t;
        }
        return std::string();
    }
    return eval(*arg.expr(), ctx).text;
}

EvalResult criterion_arg(const CallArg& arg, const EvalContext& ctx) {
    if (arg.get_if<CallArg::Range>() || arg.get_if<CallArg::SheetRange>() || arg.get_if<CallArg::Column>()) {
        return EvalResult::ok(arg_text(arg, ctx));
    }
    return eval(*arg.expr(), ctx);
}

std::vector<std::string> arg_texts(const CallArg& arg, const EvalContext& ctx) {
    std::vector<std::string> out;
    if (const auto col = column_of(arg)) {
        const std::uint64_t rows = ctx.data_rows > 0 ? ctx.data_rows : 1;
        for (std::uint64_t r = 0; r < rows; ++r) out.push_back(cell_text(ctx, std::nullopt, r, *col));
        return out;
    }
    if (const auto area = area_of(arg, ctx)) {
        for_each_area_cell(*area, ctx, [&](std::string t) { out.push_back(std::move(t)); });
        return out;
    }
    if (auto block = array_call_texts(arg, ctx)) {
        if (auto* texts = std::get_if<std::vector<std::string>>(&*block)) return std::move(*texts);
        out.push_back(std::move(std::get<std::string>(*block)));
        return out;
    }
    out.push_back(eval(*arg.expr(), ctx).text);
    return out;
}

std::vector<std::string> arg_texts(const CallArg& arg, const EvalContext& ctx, std::vector<bool>& quoted) {
    std::vector<std::string> out;
    quoted.clear();
    const auto read = [&](std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) {
        std::string raw = ctx.reader ? ctx.reader(sheet, row, col) : std::string();
        quoted.push_back(!raw.empty() && raw.front() == '\'');
        out.push_back(ctx.reader ? duck::resolve_cell_text(raw, ctx, std::pair{row, col}) : std::string());
    };
    if (const auto col = column_of(arg)) {
        const std::uint64_t rows = ctx.data_rows > 0 ? ctx.data_rows : 1;
        for (std::uint64_t r = 0; r < rows; ++r) read(std::nullopt, r, *col);
        return out;
    }
    if (const auto area = area_of(arg, ctx)) {
        const Area& a = *area;
        if (a.row1 < a.row0 || a.col1 < a.col0) return out;
        for (std::uint64_t r = a.row0;; ++r) {
            for (std::uint64_t c = a.col0;; ++c) {
                read(a.sheet, r, c);
                if (c == a.col1) break;
            }
            if (r == a.row1) break;
        }
        return out;
    }
    if (auto block = array_call_texts(arg, ctx)) {
        if (auto* texts = std::get_if<std::vector<std::string>>(&*block)) out = std::move(*texts);
        else out.push_back(std::move(std::get<std::string>(*block)));
        quoted.assign(out.size(), false);
        return out;
    }
    quoted.push_back(reads_quoted_text(arg, ctx));
    out.push_back(eval(*arg.expr(), ctx).text);
    return out;
}

std::vector<double> arg_numbers(std::span<const CallArg> args, const EvalContext& ctx) {
    return numbers_of(args, ctx);
}

std::vector<double> arg_numbers(const std::vector<CallArg>& args, const EvalContext& ctx) {
    return numbers_of(args, ctx);
}

std::uint64_t list_cells(const CallArg& arg, const EvalContext& ctx) {
    if (column_of(arg)) return ctx.data_rows > 0 ? ctx.data_rows : kScanLastRow + 1;
    if (const auto a = area_of(arg, ctx)) {
        if (a->row1 < a->row0 || a->col1 < a->col0) return 0;
        const unsigned __int128 cells =
            static_cast<unsigned __int128>(a->row1 - a->row0 + 1) * (a->col1 - a->col0 + 1);
        return cells > kToEnd ? kToEnd : static_cast<std::uint64_t>(cells);
    }
    return 1;
}

bool beyond_list_limit(std::span<const CallArg> args, const EvalContext& ctx) {
    for (const CallArg& arg : args) {
        if (list_cells(arg, ctx) > kMaxListCells) return true;
    }
    return false;
}

std::optional<std::vector<double>> collect_numbers(std::span<const CallArg> args, const EvalContext& ctx) {
    if (beyond_list_limit(args, ctx)) return std::nullopt;
    return numbers_of(args, ctx);
}

std::optional<std::vector<double>> collect_cell_numbers(std::span<const CallArg> args, const EvalContext& ctx) {
    if (beyond_list_limit(args, ctx)) return std::nullopt;
    return numbers_of(args, ctx, nullptr, true);
}

std::variant<std::vector<double>, std::string> aggregate_numbers(std::span<const CallArg> args,
                                                                 const EvalContext& ctx, bool temporal,
                                                                 bool cell_errors) {
    if (beyond_list_limit(args, ctx)) return std::string("#NUM!");
    std::string failure;
    std::vector<double> out = numbers_of(args, ctx, &failure, false, temporal, cell_errors);
    if (!failure.empty()) return failure;
    return out;
}

void visit_cell_texts(const CallArg& arg, const EvalContext& ctx, const std::function<void(std::string)>& visit) {
    if (const auto col = column_of(arg)) {
        if (ctx.data_rows > 0) {
            for (std::uint64_t r = 0; r < ctx.data_rows; ++r) visit(cell_text(ctx, std::nullopt, r, *col));
            return;
        }
        for (std::string& t : column_cells(*col, ctx)) visit(std::move(t));
        return;
    }
    if (const auto area = area_of(arg, ctx)) {
        for_each_area_cell(*area, ctx, [&](std::string t) { visit(std::move(t)); });
        return;
    }
    if (auto block = array_call_texts(arg, ctx)) {
        if (auto* texts = std::get_if<std::vector<std::string>>(&*block))
            for (std::string& t : *texts) visit(std::move(t));
        return;
    }
    EvalResult r = eval(*arg.expr(), ctx);
    if (r.is_ok()) visit(std::move(r.text));
}

std::optional<double> date_serial_of(std::string_view text) {
    const sheetcore::Value v = vm::parse_input(vm::trim_unicode(text));
    if (v.is_date()) return sheetcore::date_serial(v.date_days());
    if (!v.is_timestamp()) return std::nullopt;
    const std::int64_t s = v.timestamp_seconds();
    const std::int64_t day = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    return sheetcore::date_serial(day) + static_cast<double>(s - day * 86400) / 86400.0;
}

std::string number_as_shown(std::string text) {
    const std::optional<double> x = decimal(text);
    if (!x || !std::isfinite(*x)) return text;
    return vm::value_to_text(sheetcore::Value::number(*x));
}

std::string shown_text(const Expr& e, const EvalResult& result, const EvalContext& ctx) {
    if (result.quoted) return result.text;
    if (e.get_if<Expr::CellRef>() != nullptr || e.get_if<Expr::SheetCell>() != nullptr ||
        e.get_if<Expr::Range>() != nullptr || e.get_if<Expr::SheetRange>() != nullptr ||
        e.get_if<Expr::Column>() != nullptr)
        return ctx.reader_quotes_texts ? number_as_shown(result.text) : result.text;
    if (e.get_if<Expr::Str>() != nullptr) return result.text;
    // A LAMBDA parameter: a text binding or a cell quoted as a text keeps
    // its text; a defined name is left as it reads.
    if (const auto* n = e.get_if<Expr::Name>()) {
        const LambdaBinding* b = find_binding(ctx, n->text);
        if (b == nullptr || b->text) return result.text;
        if (const auto* r = std::get_if<BindingRange>(&b->value)) {
            if (!ctx.reader_quotes_texts || !ctx.reader) return result.text;
            const std::string raw =
                ctx.reader(r->sheet ? std::optional<std::string_view>(*r->sheet) : std::nullopt, r->row0, r->col0);
            if (!raw.empty() && raw.front() == '\'') return result.text;
        }
        return number_as_shown(result.text);
    }
    if (const auto* b = e.get_if<Expr::Binary>(); b != nullptr && b->op == '&') return result.text;
    if (const auto* call = e.get_if<Expr::Call>(); call != nullptr && returns_text(call->name)) return result.text;
    return number_as_shown(result.text);
}

std::string shown_text(const CallArg& arg, const EvalResult& result, const EvalContext& ctx) {
    if (const Expr* e = arg.expr()) return shown_text(*e, result, ctx);
    if (result.quoted || !ctx.reader_quotes_texts) return result.text;
    return number_as_shown(result.text);
}

void visit_cell_results(const CallArg& arg, const EvalContext& ctx, const std::function<bool(EvalResult)>& visit) {
    const auto cell = [&](std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) {
        EvalResult r = cell_result(ctx, sheet, row, col);
        if (!r.quoted && vm::is_error_literal(r.text)) return EvalResult::err(std::string(vm::trim_unicode(r.text)));
        if (!r.quoted && ctx.reader_quotes_texts) r.text = number_as_shown(std::move(r.text));
        return r;
    };
    if (const auto col = column_of(arg)) {
        if (ctx.data_rows > 0) {
            for (std::uint64_t r = 0; r < ctx.data_rows; ++r) {
                if (!visit(cell(std::nullopt, r, *col))) return;
            }
            return;
        }
        std::uint64_t empty_run = 0;
        for (std::uint64_t r = 0; r <= kScanLastRow; ++r) {
            EvalResult t = cell(std::nullopt, r, *col);
            if (t.is_ok() && t.text.empty()) {
                if (++empty_run >= kEmptyRunStop) return;
                continue;
            }
            empty_run = 0;
            if (!visit(std::move(t))) return;
        }
        return;
    }
    if (const auto area = area_of(arg, ctx)) {
        const Area& a = *area;
        if (a.row1 < a.row0 || a.col1 < a.col0) return;
        for (std::uint64_t r = a.row0;; ++r) {
            for (std::uint64_t c = a.col0;; ++c) {
                if (!visit(cell(a.sheet, r, c))) return;
                if (c == a.col1) break;
            }
            if (r == a.row1) break;
        }
        return;
    }
    if (auto block = array_call_texts(arg, ctx)) {
        auto* texts = std::get_if<std::vector<std::string>>(&*block);
        if (texts == nullptr) {
            visit(EvalResult::err(std::move(std::get<std::string>(*block))));
            return;
        }
        for (std::string& t : *texts) {
            EvalResult item = sheetcore::CellError::from_literal(t) ? EvalResult::err(std::move(t))
                                                                    : EvalResult::ok(std::move(t));
            if (!visit(std::move(item))) return;
        }
        return;
    }
    // A quoted string is a text whatever it spells.
    if (const auto* quoted = arg.expr()->get_if<Expr::Str>()) {
        visit(EvalResult::ok(quoted->text));
        return;
    }
    EvalResult r = eval(*arg.expr(), ctx);
    if (r.is_ok() && !r.quoted && vm::is_error_literal(r.text)) r = EvalResult::err(std::string(vm::trim_unicode(r.text)));
    if (r.is_ok()) r.text = shown_text(arg, r, ctx);
    visit(std::move(r));
}

std::vector<std::string> arg_cell_texts(const CallArg& arg, const EvalContext& ctx) {
    std::vector<std::string> out;
    visit_cell_texts(arg, ctx, [&](std::string t) { out.push_back(std::move(t)); });
    return out;
}

std::vector<std::pair<double, double>> paired_numbers(const CallArg& x, const CallArg& y, const EvalContext& ctx) {
    // The first side is held as numbers by position (none for a blank or a
    // text), the second is read against it one cell at a time.
    std::vector<std::optional<double>> xs;
    visit_cell_texts(x, ctx, [&](const std::string& t) { xs.push_back(decimal(t)); });
    std::vector<std::pair<double, double>> out;
    out.reserve(xs.size());
    std::size_t i = 0;
    visit_cell_texts(y, ctx, [&](const std::string& t) {
        if (i >= xs.size()) return;
        const std::optional<double> a = xs[i++];
        if (!a) return;
        if (const auto b = decimal(t)) out.emplace_back(*a, *b);
    });
    return out;
}

std::variant<double, std::string> number_arg(const std::vector<CallArg>& args, std::size_t i,
                                             const EvalContext& ctx) {
    if (i >= args.size()) return std::string("#ARG!");
    if (const auto x = decimal(arg_text(args[i], ctx))) return *x;
    return std::string("#VALUE!");
}

EvalResult lazy_arg_text(const LazyArgs& lazy, std::size_t i) {
    if (lazy.args == nullptr || i >= lazy.count || i >= lazy.args->size()) return EvalResult::err("#ARG!");
    const CallArg& arg = (*lazy.args)[i];
    const Expr* e = arg.expr();
    // A failed expression is the call's failure; so is a cell holding an
    // error value. A quoted "#N/A" stays a text, and so does a cell's text
    // quoted as a text (typed after "'"), whatever it spells.
    if (e != nullptr) {
        if (const auto* quoted = e->get_if<Expr::Str>()) return EvalResult::ok(quoted->text);
        EvalResult r = eval(*e, *lazy.ctx);
        if (r.is_ok() && !r.quoted && vm::is_error_literal(r.text)) {
            return EvalResult::err(std::string(vm::trim_unicode(r.text)));
        }
        return r;
    }
    std::string text = arg_text(arg, *lazy.ctx);
    if (vm::is_error_literal(text) && !reads_quoted_text(arg, *lazy.ctx)) {
        return EvalResult::err(std::string(vm::trim_unicode(text)));
    }
    return EvalResult::ok(std::move(text));
}

bool reads_cells(const CallArg& arg) {
    if (arg.kind() != formula::CallArgKind::Expr) return true;
    const Expr* e = arg.expr();
    return e != nullptr && (e->get_if<Expr::CellRef>() != nullptr || e->get_if<Expr::SheetCell>() != nullptr ||
                            e->get_if<Expr::Range>() != nullptr || e->get_if<Expr::SheetRange>() != nullptr ||
                            e->get_if<Expr::Column>() != nullptr);
}

bool reads_quoted_text(const CallArg& arg, const EvalContext& ctx) {
    if (!ctx.reader) return false;
    const auto quoted = [&](std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) {
        const std::string raw = ctx.reader(sheet, row, col);
        return !raw.empty() && raw.front() == '\'';
    };
    if (const auto* r = arg.get_if<CallArg::Range>()) return quoted(std::nullopt, r->row0, r->col0);
    if (const auto* r = arg.get_if<CallArg::SheetRange>()) return quoted(std::string_view(r->sheet), r->row0, r->col0);
    const Expr* e = arg.expr();
    if (e == nullptr) return false;
    if (const auto* c = e->get_if<Expr::CellRef>()) return quoted(std::nullopt, c->row, c->col);
    if (const auto* c = e->get_if<Expr::SheetCell>()) return quoted(std::string_view(c->sheet), c->row, c->col);
    if (const auto* n = e->get_if<Expr::Name>()) {
        const LambdaBinding* b = find_binding(ctx, n->text);
        if (b == nullptr) return false;
        if (const auto* r = std::get_if<BindingRange>(&b->value)) {
            return quoted(r->sheet ? std::optional<std::string_view>(*r->sheet) : std::nullopt, r->row0, r->col0);
        }
        return b->text;
    }
    return false;
}

bool is_truthy(std::string_view text) {
    return !(text.empty() || text == "0" || vm::ascii_iequal(text, "false"));
}

std::optional<ColumnSpan> column_span(const CallArg& arg) {
    if (const auto* c = arg.get_if<CallArg::Column>()) return ColumnSpan{c->col, 0, kToEnd};
    if (const auto* r = arg.get_if<CallArg::Range>()) {
        // The grid's row 0 shows the column names, so grid row r is data row
        // r - 1; a span of the names alone holds no data.
        if (r->col0 == r->col1 && r->row1 >= 1) {
            const std::uint64_t last = r->row1 == kToEnd ? kToEnd : r->row1 - 1;
            return ColumnSpan{r->col0, r->row0 == 0 ? 0 : r->row0 - 1, last};
        }
    }
    return std::nullopt;
}

std::optional<ColumnSpan> sheet_column_span(const CallArg& arg, std::string_view& sheet) {
    const auto* r = arg.get_if<CallArg::SheetRange>();
    if (r == nullptr || r->col0 != r->col1 || r->row1 < 1) return std::nullopt;
    sheet = r->sheet;
    return ColumnSpan{r->col0, r->row0 == 0 ? 0 : r->row0 - 1, r->row1 - 1};
}

std::optional<CriteriaRequest> collect_criteria(const std::vector<CallArg>& args, std::string_view name,
                                               const EvalContext& ctx) {
    if (args.empty()) return std::nullopt;
    const auto target = column_span(args[0]);
    if (!target) return std::nullopt;
    const std::size_t start = name == "COUNTIFS" ? 0 : 1;
    if (args.size() < start || (args.size() - start) % 2 != 0) return std::nullopt;
    CriteriaRequest request{target->col, target->first, target->last, {}, std::nullopt};
    for (std::size_t i = start; i < args.size(); i += 2) {
        const auto span = column_span(args[i]);
        if (!span || span->first != target->first || span->last != target->last) return std::nullopt;
        EvalResult criterion = criterion_arg(args[i + 1], ctx);
        if (criterion.is_err() && criterion.text.starts_with("#DATASOURCE!") && !request.unreadable) {
            request.unreadable = criterion.text;
        }
        request.pairs.push_back(CriteriaPair{span->col, std::move(criterion.text)});
    }
    return request;
}

}  // namespace functions
