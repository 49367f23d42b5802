// The conditional natives COUNTIF, SUMIF, AVERAGEIF and their multi-criteria
// forms, with MAXIFS and MINIFS: cells of a criteria range are tested through
// their value text against criterion texts, and the matching cells of a
// target addressed by the same offset are aggregated.
#pragma once

#include "formula-vm/functions/criteria.h"
#include "formula-vm/native_impl/reading.h"

#include <optional>
#include <string>
#include <vector>

namespace native_impl::conditional {

// One (criteria range, criterion text) pair of a multi-criteria native.
struct CriteriaPair {
    Slot range;
    std::string criterion;
};

struct CollectedPairs {
    std::optional<Slot> target;
    std::vector<CriteriaPair> pairs;
};

// Removes all argc slots; with has_target the first is the target, the rest
// pair up as (range, criterion). A pair whose criterion is not a plain value
// is dropped; an Error criterion becomes its literal text.
CollectedPairs collect_pairs(vm::Stack& stack, std::uint8_t argc, bool has_target);

// A criterion tested against cell values: each value is tested through its
// value text, with the number and constant-kind shortcuts that give the same
// answers.
class ValueMatcher {
public:
    explicit ValueMatcher(std::string_view criterion);
    bool operator()(const Value& v) const;
    const functions::Criterion& criterion() const { return criterion_; }

private:
    functions::Criterion criterion_;
    bool blank_;
    bool true_;
    bool false_;
};

// MAXIFS (maximum true) and MINIFS.
void extreme_ifs(vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader,
                 bool maximum);

}  // namespace native_impl::conditional
