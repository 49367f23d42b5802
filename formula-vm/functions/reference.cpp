/*
 * Dispatches a function name to one of a few helpers that work on cell references rather than on
 * cell values. ROW, COLUMN, ROWS and COLUMNS reduce their first argument to a Shape and format a
 * number from it without evaluating anything. ADDRESS, INDIRECT and OFFSET evaluate arguments
 * through the lazy list, and the first error met becomes the result. INDIRECT and OFFSET both end
 * in cell_result, one arriving from parsed text and the other from a base position plus shifts.
 * Positions are zero-based throughout and become one-based only in text and in returned numbers.
 */
#include "formula-vm/functions/reference.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/lookup.h"
#include "formula-vm/text.h"
#include "sheetcore/color.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

namespace functions::lookup {
namespace {

// A reference argument's top-left corner and extent, as ROW, COLUMN, ROWS
// and COLUMNS read it: a single cell, a rectangle (argument or expression)
// or a whole column.
struct Shape {
    // Zero-based, so cell B3 has row0 2 and col0 1.
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t rows = 1;
    std::uint64_t cols = 1;
    // When set, rows holds 0 and is no real count; test this flag before reading rows.
    bool column = false;
};

// Tries the argument's own range and column forms first, then the expression behind it. Anything
// that is not a plain reference, such as a computed value, gives none, which the callers turn into
// an argument error.
std::optional<Shape> shape_of(const CallArg& arg) {
    auto rect = [](std::uint64_t r0, std::uint64_t c0, std::uint64_t r1, std::uint64_t c1) {
        // Both corners are inclusive, hence the + 1: A1:B3 has rows 0 to 2 and columns 0 to 1,
        // giving 3 rows and 2 columns. The subtraction is unsigned, so the second corner must not
        // precede the first.
        return Shape{r0, c0, r1 - r0 + 1, c1 - c0 + 1, false};
    };
    if (const auto* r = arg.get_if<CallArg::Range>()) return rect(r->row0, r->col0, r->row1, r->col1);
    if (const auto* r = arg.get_if<CallArg::SheetRange>()) return rect(r->row0, r->col0, r->row1, r->col1);
    if (const auto* c = arg.get_if<CallArg::Column>()) return Shape{0, c->col, 0, 1, true};
    const Expr* e = arg.expr();
    if (e == nullptr) return std::nullopt;
    if (const auto* c = e->get_if<Expr::CellRef>()) return Shape{c->row, c->col, 1, 1, false};
    if (const auto* c = e->get_if<Expr::SheetCell>()) return Shape{c->row, c->col, 1, 1, false};
    if (const auto* r = e->get_if<Expr::Range>()) return rect(r->row0, r->col0, r->row1, r->col1);
    if (const auto* r = e->get_if<Expr::SheetRange>()) return rect(r->row0, r->col0, r->row1, r->col1);
    return std::nullopt;
}

EvalResult reference_count(std::uint64_t n) { return EvalResult::ok(fmt::format("{}", n)); }

EvalResult row_or_column(const std::vector<CallArg>& args, const EvalContext& ctx, bool row) {
    // Without an argument, the calling cell's position (1 outside a cell).
    if (args.empty()) {
        if (!ctx.caller) return reference_count(1);
        // The caller pair is (row, column), zero-based: in cell B3 it is (2, 1), so ROW() gives 3
        // and COLUMN() gives 2.
        return reference_count((row ? ctx.caller->first : ctx.caller->second) + 1);
    }
    const auto s = shape_of(args[0]);
    if (!s) return arg_error();
    if (row) return reference_count(s->column ? 1 : s->row0 + 1);
    return reference_count(s->col0 + 1);
}

EvalResult rows_or_columns(const std::vector<CallArg>& args, const EvalContext& ctx, bool rows) {
    if (args.empty()) return arg_error();
    const auto s = shape_of(args[0]);
    if (!s) return arg_error();
    // Answered before the data_rows test, so COLUMNS of a whole column is 1 even when there are no
    // data rows.
    if (!rows) return reference_count(s->cols);
    if (!s->column) return reference_count(s->rows);
    // A whole column has no extent of its own; its height is the context's row count, and a count
    // of zero is reported as an error instead of 0.
    if (ctx.data_rows == 0) return value_error();
    return reference_count(ctx.data_rows);
}

// Argument i through text_to_number, truncated toward zero and saturated to
// the signed 64-bit range; a failure of either step as it came.
std::variant<std::int64_t, EvalResult> truncated_arg(const LazyArgs& lazy, std::size_t i) {
    const auto x = number_at(lazy, i);
    if (const auto* e = std::get_if<std::string>(&x)) return EvalResult::err(*e);
    return truncate_to_i64(std::get<double>(x));
}

EvalResult address(const std::vector<CallArg>& args, const LazyArgs& lazy) {
    if (args.size() < 2) return arg_error();
    const auto row = truncated_arg(lazy, 0);
    // Row is settled before column, so when both arguments fail the row's error is the one
    // returned.
    if (const auto* e = std::get_if<EvalResult>(&row)) return *e;
    const auto col = truncated_arg(lazy, 1);
    if (const auto* e = std::get_if<EvalResult>(&col)) return *e;
    const std::int64_t r = std::get<std::int64_t>(row);
    const std::int64_t c = std::get<std::int64_t>(col);
    // Must precede the cast below: a column of 0 would become -1 and turn into a huge unsigned
    // index.
    if (r < 1 || c < 1) return value_error();
    const std::string letters = sheetcore::column_letters(static_cast<std::size_t>(c - 1));
    std::int64_t abs_num = 1;
    if (args.size() >= 3) {
        const auto a = truncated_arg(lazy, 2);
        if (const auto* e = std::get_if<EvalResult>(&a)) return *e;
        abs_num = std::get<std::int64_t>(a);
    }
    std::string out;
    // For row 2 and column 3, the values 2, 3 and 4 give C$2, $C2 and C2. Any other number,
    // including the default 1, gives $C$2.
    switch (abs_num) {
    case 2: out = fmt::format("{}${}", letters, r); break;
    case 3: out = fmt::format("${}{}", letters, r); break;
    case 4: out = fmt::format("{}{}", letters, r); break;
    default: out = fmt::format("${}${}", letters, r); break;
    }
    // The fourth argument (A1 style) is never evaluated: only A1 style exists.
    if (args.size() >= 5) {
        EvalResult sheet = eval_arg(lazy, 4);
        // An error in the sheet argument replaces the address already built, while an empty name
        // leaves it without a prefix.
        if (sheet.is_err()) return sheet;
        if (!sheet.text.empty()) out = "'" + sheet.text + "'!" + out;
    }
    return EvalResult::ok(std::move(out));
}

// Strips each end independently, so quotes need not be paired. The result is a view into the
// caller's text.
std::string_view strip_quotes(std::string_view s) {
    while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
    return s;
}

EvalResult indirect(const LazyArgs& lazy, const EvalContext& ctx) {
    EvalResult text = eval_arg(lazy, 0);
    if (text.is_err()) return text;
    std::optional<std::string> sheet;
    // A view into text, which therefore has to stay alive and unmodified until parsing is done.
    std::string_view reference = text.text;
    if (auto quoted = sheetcore::quoted_sheet_prefix(reference)) {
        sheet = std::move(quoted->first);
        reference = quoted->second;
    } else if (const std::size_t bang = reference.find('!'); bang != std::string_view::npos) {
        sheet = std::string(strip_quotes(reference.substr(0, bang)));
        reference = reference.substr(bang + 1);
    }
    std::string ref;
    for (char c : vm::trim_unicode(reference)) {
        if (c != '$') ref.push_back(c);
    }
    if (ref.find(':') != std::string::npos) return EvalResult::err("#REF!");
    // Splits letters from digits: "$B$3" has become "B3", so digit is 1, the column comes from "B"
    // and the row from "3". Position 0 means there are no column letters, and npos means there is
    // no row number.
    const std::size_t digit = ref.find_first_of("0123456789");
    if (digit == std::string::npos || digit == 0) return EvalResult::err("#REF!");
    const auto col = sheetcore::column_index_from_letters(std::string_view(ref).substr(0, digit));
    if (!col) return EvalResult::err("#REF!");
    const auto row = read_unsigned(std::string_view(ref).substr(digit));
    // Rows in text start at 1; refusing 0 also keeps the *row - 1 below from wrapping around.
    if (!row || *row == 0) return EvalResult::err("#REF!");
    const std::optional<std::string_view> on = sheet ? std::optional<std::string_view>(*sheet) : std::nullopt;
    return cell_result(ctx, on, *row - 1, *col);
}

EvalResult offset(const std::vector<CallArg>& args, const EvalContext& ctx, const LazyArgs& lazy) {
    if (args.size() < 3) return arg_error();
    std::optional<std::string_view> sheet;
    std::uint64_t base_row = 0;
    std::uint64_t base_col = 0;
    const CallArg& base = args[0];
    if (const auto* r = base.get_if<CallArg::Range>()) {
        // A range counts only through its top-left cell, so B2:D9 shifts from B2.
        base_row = r->row0;
        base_col = r->col0;
    } else if (const auto* r = base.get_if<CallArg::SheetRange>()) {
        sheet = r->sheet;
        base_row = r->row0;
        base_col = r->col0;
    } else if (const Expr* e = base.expr(); e != nullptr && e->get_if<Expr::CellRef>() != nullptr) {
        base_row = e->get<Expr::CellRef>().row;
        base_col = e->get<Expr::CellRef>().col;
    } else if (e != nullptr && e->get_if<Expr::SheetCell>() != nullptr) {
        const auto& c = e->get<Expr::SheetCell>();
        sheet = c.sheet;
        base_row = c.row;
        base_col = c.col;
    } else {
        // Whole columns and computed values end here, before the shift arguments are evaluated.
        return value_error();
    }
    const auto rows = truncated_arg(lazy, 1);
    if (const auto* e = std::get_if<EvalResult>(&rows)) return *e;
    const auto cols = truncated_arg(lazy, 2);
    if (const auto* e = std::get_if<EvalResult>(&cols)) return *e;
    // Height and width: only 1 is taken, as the result is always one cell.
    for (std::size_t i = 3; i < 5 && i < args.size(); ++i) {
        const auto x = number_at(lazy, i);
        if (const auto* e = std::get_if<std::string>(&x)) return EvalResult::err(*e);
        // Compared without truncation: a height of 1.5 is refused, whereas a row shift of 1.5
        // counts as 1.
        if (std::get<double>(x) != 1.0) return value_error();
    }
    // 128 bits hold any unsigned 64-bit base plus any signed 64-bit shift, so the sum cannot wrap.
    // Base row 2 shifted by -3 gives -1 and is caught as #REF!.
    const __int128 row = static_cast<__int128>(base_row) + std::get<std::int64_t>(rows);
    const __int128 col = static_cast<__int128>(base_col) + std::get<std::int64_t>(cols);
    if (row < 0 || col < 0) return EvalResult::err("#REF!");
    constexpr __int128 kLast = static_cast<__int128>(UINT64_MAX);
    // Past the largest index the result is empty text, not an error; the check also makes the
    // narrowing casts below lossless.
    if (row > kLast || col > kLast) return EvalResult::ok(std::string());
    return cell_result(ctx, sheet, static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(col));
}

}  // namespace

std::optional<EvalResult> reference(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                                    const LazyArgs& lazy) {
    if (name == "ROW") return row_or_column(args, ctx, true);
    if (name == "COLUMN") return row_or_column(args, ctx, false);
    if (name == "ROWS") return rows_or_columns(args, ctx, true);
    if (name == "COLUMNS") return rows_or_columns(args, ctx, false);
    if (name == "ADDRESS") return address(args, lazy);
    if (name == "INDIRECT") return indirect(lazy, ctx);
    if (name == "OFFSET") return offset(args, ctx, lazy);
    // Distinct from a failed call, which returns a filled optional holding an error.
    return std::nullopt;
}

}  // namespace functions::lookup
