// The SPARKLINE family: reading the value series, thinning it, and writing
// the payload.
#include "formula-vm/functions/sparkline.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/text.h"
#include "sheetcore/decimal_text.h"
#include "sheetcore/sparkline.h"

namespace functions::sparkline {
namespace {

// A whole column without a used-row count is scanned to this row and ends
// at this many empty cells in a row.
constexpr std::uint64_t kSparklineScanLastRow = 1'000'000;
constexpr std::uint64_t kSparklineEmptyRunStop = 64;

using Series = std::vector<std::optional<double>>;

// A cell or result text as one slot: its number, or a gap.
std::optional<double> slot_of(std::string_view text) {
    return sheetcore::parse_decimal(vm::trim_unicode(text));
}

void read_area(const EvalContext& ctx, std::optional<std::string_view> sheet, std::uint64_t row0,
               std::uint64_t col0, std::uint64_t row1, std::uint64_t col1, Series& out) {
    if (row1 < row0 || col1 < col0) return;
    for (std::uint64_t r = row0;; ++r) {
        for (std::uint64_t c = col0;; ++c) {
            out.push_back(slot_of(cell_text(ctx, sheet, r, c)));
            if (c == col1) break;
        }
        if (r == row1) break;
    }
}

// Empty cells of a whole column are skipped, not gaps.
void read_column(const EvalContext& ctx, std::uint64_t col, Series& out) {
    if (ctx.data_rows > 0) {
        for (std::uint64_t r = 0; r < ctx.data_rows; ++r) {
            const std::string t = cell_text(ctx, std::nullopt, r, col);
            if (!t.empty()) out.push_back(slot_of(t));
        }
        return;
    }
    std::uint64_t empty_run = 0;
    for (std::uint64_t r = 0; r <= kSparklineScanLastRow; ++r) {
        const std::string t = cell_text(ctx, std::nullopt, r, col);
        if (t.empty()) {
            if (++empty_run >= kSparklineEmptyRunStop) break;
            continue;
        }
        empty_run = 0;
        out.push_back(slot_of(t));
    }
}

const BindingRange* range_binding(const EvalContext& ctx, std::string_view name) {
    for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
        if (vm::ascii_iequal(it->name, name)) return std::get_if<BindingRange>(&it->value);
    }
    return nullptr;
}

Series read_series(const CallArg& arg, const EvalContext& ctx) {
    Series out;
    if (const auto* r = arg.get_if<CallArg::Range>()) {
        read_area(ctx, std::nullopt, r->row0, r->col0, r->row1, r->col1, out);
    } else if (const auto* r = arg.get_if<CallArg::SheetRange>()) {
        read_area(ctx, std::string_view(r->sheet), r->row0, r->col0, r->row1, r->col1, out);
    } else if (const auto* c = arg.get_if<CallArg::Column>()) {
        read_column(ctx, c->col, out);
    } else if (const Expr* e = arg.expr()) {
        const auto* name = e->get_if<Expr::Name>();
        if (const BindingRange* b = name ? range_binding(ctx, name->text) : nullptr) {
            const std::optional<std::string_view> sheet =
                b->sheet ? std::optional<std::string_view>(*b->sheet) : std::nullopt;
            read_area(ctx, sheet, b->row0, b->col0, b->row1, b->col1, out);
        } else if (auto block = array_call_texts(arg, ctx)) {
            // Arithmetic over ranges (B2:M2-B3:M3) or an array call
            // (SEQUENCE(12)^2) is the series it would spill, row by row, a
            // failed element a gap; a block that fails as a whole is no value.
            if (const auto* texts = std::get_if<std::vector<std::string>>(&*block)) {
                for (const std::string& t : *texts) out.push_back(slot_of(t));
            }
        } else if (EvalResult r = eval(*e, ctx); r.is_ok()) {
            out.push_back(slot_of(r.text));
        }
    }
    return out;
}

}  // namespace

Series thin_series(const Series& slots) {
    const std::size_t n = slots.size();
    if (n <= kMaxSlots) return slots;
    const std::size_t step = (n + kMaxSlots - 1) / kMaxSlots;
    Series out;
    out.reserve(n / step + 2);
    for (std::size_t i = 0; i < n; i += step) out.push_back(slots[i]);
    if ((n - 1) % step != 0) out.push_back(slots[n - 1]);
    return out;
}

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (name != "SPARKLINE") return DispatchOutcome::not_handled();
    if (args.empty() || args.size() > 3) return DispatchOutcome::failure("#ARG!");
    // Every slot is held before the series is thinned: a range past the list
    // limit is refused unread.
    if (list_cells(args[0], ctx) > kMaxListCells) return DispatchOutcome::failure("#NUM!");

    Series series = read_series(args[0], ctx);
    std::size_t first = 0, end = series.size();
    while (first < end && !series[first]) ++first;
    while (end > first && !series[end - 1]) --end;
    if (first == end) return DispatchOutcome::failure("#N/A");
    series = thin_series(Series(series.begin() + static_cast<std::ptrdiff_t>(first),
                                series.begin() + static_cast<std::ptrdiff_t>(end)));

    sheetcore::SparklineKind kind = sheetcore::SparklineKind::Line;
    if (args.size() >= 2) {
        kind = sheetcore::SparklineKind::parse(arg_text(args[1], ctx));
        if (kind == sheetcore::SparklineKind::None) return DispatchOutcome::failure("#VALUE!");
    }
    sheetcore::SparklineOptions options;
    if (args.size() == 3 && !sheetcore::parse_sparkline_options(arg_text(args[2], ctx), options)) {
        return DispatchOutcome::failure("#VALUE!");
    }
    return DispatchOutcome::answer(sheetcore::SparklineSpec::from_args(kind, series, options));
}

}  // namespace functions::sparkline
