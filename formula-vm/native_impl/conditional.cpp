/*
 * Answers the conditional aggregates from arguments on the VM stack. Each native at the end just
 * picks a kind; single_criterion or multi_criteria then checks the argument count, pops the slots
 * and builds a ValueMatcher for each criterion. visit_range walks the first criteria range, and a
 * matching cell's offset from that range's origin tells OffsetReader which cells of the other
 * ranges and of the target belong to it. COUNTIF tries count_if_fast first and falls back to the
 * general walk when that declines. Cell errors and argument errors alike end up as the one value
 * pushed as the result.
 */
#include "formula-vm/native_impl/conditional.h"

#include "formula-vm/native_impl/natives.h"

#include <cmath>

namespace native_impl::conditional {

using vm::CellError;

CollectedPairs collect_pairs(vm::Stack& stack, std::uint8_t argc, bool has_target) {
    const vm::ArgList args = vm::pop_args(stack, argc);
    CollectedPairs out;
    std::size_t i = 0;
    if (has_target && !args.empty()) {
        out.target = args[0];
        i = 1;
    }
    // Five arguments with a target give the pairs (1, 2) and (3, 4). A trailing argument without a
    // partner fails the bound and is ignored.
    for (; i + 1 < args.size(); i += 2) {
        const Slot& crit = args[i + 1];
        // Dropping a pair removes a condition; it does not fail the call. multi_criteria handles
        // the case where no pair is left.
        if (!crit.is_scalar()) continue;
        out.pairs.push_back(CriteriaPair{args[i], vm::value_to_text(crit.value)});
    }
    return out;
}

// The answers for an empty text, TRUE and FALSE are worked out once here, so cells of those kinds
// cost a switch and a stored bool. The header declares criterion_ before the three flags, and that
// order must stay: members are built in declaration order and the flags query the criterion.
ValueMatcher::ValueMatcher(std::string_view criterion)
    : criterion_(criterion),
      blank_(criterion_.matches_text("")),
      true_(criterion_.matches_text("TRUE")),
      false_(criterion_.matches_text("FALSE")) {}

bool ValueMatcher::operator()(const Value& v) const {
    switch (v.kind()) {
    case Value::Blank:
    case Value::Formula: return blank_;
    case Value::Bool: return v.as_bool() ? true_ : false_;
    case Value::Number:
        // The text is handed over as a callable, so no string is built for a number unless
        // matches_number asks for it.
        return criterion_.matches_number(v.as_number(), [&] { return vm::value_to_text(v); });
    case Value::Text: return criterion_.matches_text(vm::text_of(v.text_id()));
    default: return criterion_.matches_text(vm::value_to_text(v));
    }
}

namespace {

// Reads a slot's cells by offset from its origin, keeping the column span of
// an own-sheet target at hand for the common one-column case.
class OffsetReader {
public:
    // The reader keeps references to the slot, the program and the cell reader, so all three must
    // outlive it. The column span is fetched just for a slot without a sheet name; for other
    // sheets span_ stays empty and at() goes cell by cell.
    OffsetReader(const Slot& slot, const Program& program, const CellReader& reader)
        : slot_(slot), program_(program), reader_(reader), origin_(origin_of(slot)) {
        if (!vm::slot_sheet(slot, program)) span_ = reader.column_values(origin_.col);
    }

    Value at(std::uint64_t dr, std::uint64_t dc) const {
        if (dc == 0 && span_) {
            // Rows past the stored column read as blank: with an origin at row 4, an offset of 3
            // and six stored rows, r is 7 and the answer is Blank.
            const std::uint64_t r = origin_.row + dr;
            return r < span_->size() ? (*span_)[r] : Value::blank();
        }
        return cell_at_offset(slot_, program_, reader_, dr, dc);
    }

private:
    const Slot& slot_;
    const Program& program_;
    const CellReader& reader_;
    Origin origin_;
    std::optional<std::span<const Value>> span_;
};

// Visits the cells of a criteria range: a plain value once at (0, 0), else
// the range's cells in reading order (a whole column without a row count
// skipping blank cells).
template <class Visit>
void visit_range(const Slot& range, const Program& program, const CellReader& reader, Visit&& visit) {
    if (range.is_scalar()) {
        visit(range.value, 0, 0);
        return;
    }
    for_each_cell(range, program, reader, ColumnScan::StopAtBlankRun, visit);
}

// COUNTIF over an own-sheet column held contiguously by the reader, with a
// numeric criterion: number cells far from the operand are decided by the
// number alone (as Criterion::matches_number does), everything else by the
// matcher. Blank cells are never counted, so the walk ends with the stored
// rows.
template <class Cmp>
std::uint64_t count_span(const Value* data, std::size_t size, std::uint64_t first, std::uint64_t last,
                         bool stop_at_blank_run, double b, const ValueMatcher& matches, Cmp&& cmp) {
    std::uint64_t n = 0;
    std::uint32_t blank_run = 0;
    // `last` is inclusive and is clipped to the stored rows: last 9 with a size of 4 gives end 4.
    const std::uint64_t end = last + 1 < size ? last + 1 : size;
    for (std::uint64_t r = first; r < end; ++r) {
        const Value& v = data[r];
        if (v.is_number()) {
            blank_run = 0;
            const double x = v.as_number();
            // The plain comparison decides just when x is further than twice this margin from the
            // operand; nearer cells go to the matcher, so both paths give the same count. A NaN
            // cell fails the > test and reaches the matcher too.
            const double margin = functions::number_text_margin(x) + functions::kCriterionEpsilon;
            if (std::fabs(x - b) > 2 * margin) n += cmp(x, b) ? 1 : 0;
            else n += matches(v) ? 1 : 0;
        } else if (v.is_blank()) {
            // Only consecutive blanks add up, as either other branch resets the run. Without
            // stop_at_blank_run the counter is left alone and the walk runs to the end.
            if (stop_at_blank_run && ++blank_run >= kBlankRunStop) break;
        } else {
            blank_run = 0;
            n += matches(v) ? 1 : 0;
        }
    }
    return n;
}

// False when the shortcut does not apply.
bool count_if_fast(const Slot& range, const CellReader& reader, const ValueMatcher& matches, std::uint64_t& n) {
    // n is written just when the shortcut runs, so after a false return the caller's general walk
    // still starts from zero.
    const functions::Criterion& c = matches.criterion();
    if (!c.numeric() || std::isnan(c.number())) return false;
    std::uint32_t col = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool stop = false;
    if (range.kind == SlotKind::Column) {
        col = range.column_index();
        // A known row count of 10 gives last = 9 and no early stop. A count of 0 means unknown:
        // the scan may then go to kColumnScanLastRow, and the blank-run stop is switched on to end
        // it sooner.
        const std::uint32_t rows = vm::CURRENT_COLUMN_ROWS;
        last = rows > 0 ? rows - 1 : kColumnScanLastRow;
        stop = rows == 0;
    } else if (range.kind == SlotKind::Range && range.rect.col0 == range.rect.col1 &&
               range.rect.row0 <= range.rect.row1) {
        col = range.rect.col0;
        first = range.rect.row0;
        last = range.rect.row1;
    } else {
        // Plain values, ranges on another sheet, ranges wider than one column and ranges with
        // reversed rows take the general walk.
        return false;
    }
    const auto span = reader.column_values(col);
    if (!span) return false;
    const double b = c.number();
    const Value* data = span->data();
    const std::size_t size = span->size();
    using Op = functions::Criterion::Op;
    // Being generic, the lambda instantiates count_span once per comparison, which keeps the
    // choice of operator out of the cell loop.
    auto run = [&](auto cmp) { n = count_span(data, size, first, last, stop, b, matches, cmp); };
    // Far from the operand, "=" never holds and "<>" always does.
    switch (c.op()) {
    case Op::Eq: run([](double, double) { return false; }); break;
    case Op::Ne: run([](double, double) { return true; }); break;
    case Op::Lt: run([](double x, double y) { return x < y; }); break;
    case Op::Gt: run([](double x, double y) { return x > y; }); break;
    case Op::Le: run([](double x, double y) { return x <= y; }); break;
    case Op::Ge: run([](double x, double y) { return x >= y; }); break;
    }
    return true;
}

enum class SingleKind { Count, Sum, Average };

void single_criterion(vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader,
                      SingleKind kind) {
    // COUNTIF has no target, so it takes two arguments; SUMIF and AVERAGEIF accept an optional
    // third.
    const bool ok_count = kind == SingleKind::Count ? argc == 2 : (argc == 2 || argc == 3);
    if (!ok_count || stack.size() < argc) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    std::optional<Slot> target;
    // Slots come off in reverse order: target, criterion, range. Each early return below must
    // first drop the slots still waiting, or they would stay under the pushed result.
    if (argc == 3) target = stack.pop();
    if (target && target->is_scalar()) {
        // A value (a number, a text, a computed result) is no range to add
        // from.
        (void)stack.pop();
        (void)stack.pop();
        return stack.push_error(CellError::Value);
    }
    const Slot crit = stack.pop();
    if (!crit.is_scalar()) {
        (void)stack.pop();
        return stack.push_error(CellError::Value);
    }
    // An error as the criterion becomes the result itself, whereas the multi-criteria natives
    // match against its text.
    if (crit.value.is_error()) {
        (void)stack.pop();
        return stack.push_value(crit.value);
    }
    const ValueMatcher matches(vm::value_to_text(crit.value));
    const Slot range = stack.pop();
    const Origin r0 = range.is_scalar() ? Origin{} : origin_of(range);

    std::uint64_t n = 0;
    double total = 0.0;
    std::optional<Value> error;
    std::optional<OffsetReader> target_reader;
    if (target) target_reader.emplace(*target, program, reader);

    if (kind == SingleKind::Count && count_if_fast(range, reader, matches, n)) {
        return stack.push_value(Value::number(static_cast<double>(n)));
    }
    visit_range(range, program, reader, [&](const Value& v, std::uint32_t r, std::uint32_t c) {
        if (kind == SingleKind::Count) {
            // A blank cell is not counted even if the criterion accepts empty text.
            if (!v.is_blank() && matches(v)) ++n;
            return true;
        }
        if (!matches(v)) return true;
        // Offsets carry over between ranges: a match at row 5 of a range starting at row 2 reads
        // row 13 of a target starting at row 10. Without a target, the tested cell supplies its
        // own value.
        const Value t = target_reader ? target_reader->at(r - r0.row, c - r0.col) : v;
        if (t.is_blank()) return true;
        // The first error in a matching cell ends the walk and replaces whatever was summed so
        // far.
        if (t.is_error()) {
            error = t;
            return false;
        }
        const vm::NumberOrError x = vm::to_number(t);
        // Values that do not convert are left out of both total and n, so they do not pull an
        // average down.
        if (!x.is_error()) {
            total += x.number;
            ++n;
        }
        return true;
    });

    if (error) return stack.push_value(*error);
    switch (kind) {
    case SingleKind::Count: return stack.push_value(Value::number(static_cast<double>(n)));
    case SingleKind::Sum: return stack.push_value(Value::number(total));
    case SingleKind::Average:
        if (n == 0) return stack.push_error(CellError::Div0);
        return stack.push_value(Value::number(total / static_cast<double>(n)));
    }
}

enum class MultiKind { Count, Sum, Average, Max, Min };

void multi_criteria(vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader,
                    MultiKind kind) {
    const bool has_target = kind != MultiKind::Count;
    // A target plus pairs makes an odd count of at least 3; COUNTIFS has pairs alone, so an even
    // count of at least 2.
    const bool ok_count = has_target ? (argc >= 3 && argc % 2 == 1) : (argc >= 2 && argc % 2 == 0);
    if (!ok_count || stack.size() < argc) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    const CollectedPairs collected = collect_pairs(stack, argc, has_target);
    // Reached when every criterion was a range. Returning here also guarantees that pairs[0] and
    // matchers[0] exist below.
    if (collected.pairs.empty()) {
        if (kind == MultiKind::Average) return stack.push_error(CellError::Div0);
        return stack.push_value(Value::number(0.0));
    }
    std::vector<ValueMatcher> matchers;
    // later[0] is not read by the loop, which starts at 1; it is there so that matchers and later
    // share one index. Each reader refers to a slot inside `collected`, which must therefore stay
    // alive and unchanged.
    std::vector<OffsetReader> later;
    matchers.reserve(collected.pairs.size());
    later.reserve(collected.pairs.size());
    for (const CriteriaPair& p : collected.pairs) {
        matchers.emplace_back(p.criterion);
        later.emplace_back(p.range, program, reader);
    }
    std::optional<OffsetReader> target_reader;
    if (collected.target) target_reader.emplace(*collected.target, program, reader);

    const Slot& first = collected.pairs[0].range;
    const Origin r0 = first.is_scalar() ? Origin{} : origin_of(first);
    std::uint64_t n = 0;
    double total = 0.0;
    std::optional<double> best;
    std::optional<Value> error;

    visit_range(first, program, reader, [&](const Value& v, std::uint32_t r, std::uint32_t c) {
        if (!matchers[0](v)) return true;
        const std::uint64_t dr = r - r0.row;
        const std::uint64_t dc = c - r0.col;
        // All conditions must hold, and the first that fails skips the cell before any later range
        // or the target is read.
        for (std::size_t k = 1; k < matchers.size(); ++k) {
            if (!matchers[k](later[k].at(dr, dc))) return true;
        }
        if (kind == MultiKind::Count) {
            ++n;
            return true;
        }
        // target_reader is set for every kind but Count, which has already returned; the count
        // check ensures a first argument to serve as target.
        const Value t = target_reader->at(dr, dc);
        if (t.is_error()) {
            error = t;
            return false;
        }
        const vm::NumberOrError x = vm::to_number(t);
        if (x.is_error()) return true;
        switch (kind) {
        case MultiKind::Sum: total += x.number; break;
        case MultiKind::Average:
            total += x.number;
            ++n;
            break;
        case MultiKind::Max:
            // An empty `best` marks that no number has been seen, so with -5 and -8 the maximum is
            // -5, not a starting zero.
            if (!best || x.number > *best) best = x.number;
            break;
        case MultiKind::Min:
            if (!best || x.number < *best) best = x.number;
            break;
        case MultiKind::Count: break;
        }
        return true;
    });

    if (error) return stack.push_value(*error);
    switch (kind) {
    case MultiKind::Count: return stack.push_value(Value::number(static_cast<double>(n)));
    case MultiKind::Sum: return stack.push_value(Value::number(total));
    case MultiKind::Average:
        if (n == 0) return stack.push_error(CellError::Div0);
        return stack.push_value(Value::number(total / static_cast<double>(n)));
    case MultiKind::Max:
    // With no number among the matches, the result is 0 and not an error.
    case MultiKind::Min: return stack.push_value(Value::number(best ? *best : 0.0));
    }
}

}  // namespace

void extreme_ifs(vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader,
                 bool maximum) {
    multi_criteria(stack, argc, program, reader, maximum ? MultiKind::Max : MultiKind::Min);
}

}  // namespace native_impl::conditional

namespace native_impl {

using conditional::MultiKind;
using conditional::SingleKind;

// The NativeResult parameter is unused in these wrappers; results and errors travel over the
// stack.
void countif(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
             const CellReader& reader) {
    conditional::single_criterion(stack, argc, program, reader, SingleKind::Count);
}

void sumif(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader) {
    conditional::single_criterion(stack, argc, program, reader, SingleKind::Sum);
}

void averageif(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
               const CellReader& reader) {
    conditional::single_criterion(stack, argc, program, reader, SingleKind::Average);
}

void countifs(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
              const CellReader& reader) {
    conditional::multi_criteria(stack, argc, program, reader, MultiKind::Count);
}

void sumifs(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
            const CellReader& reader) {
    conditional::multi_criteria(stack, argc, program, reader, MultiKind::Sum);
}

void averageifs(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
                const CellReader& reader) {
    conditional::multi_criteria(stack, argc, program, reader, MultiKind::Average);
}

void maxifs(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
            const CellReader& reader) {
    conditional::extreme_ifs(stack, argc, program, reader, true);
}

void minifs(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
            const CellReader& reader) {
    conditional::extreme_ifs(stack, argc, program, reader, false);
}

}  // namespace native_impl
