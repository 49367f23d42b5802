// The name filters in front of the delegated families: each holds the fixed
// set of upper-case names its family answers, decides from the name alone
// (by length first, then byte for byte) whether a call is the family's, and
// evaluates no argument. The five sets are disjoint.
#pragma once

#include "formula-vm/functions/eval.h"

#include <span>
#include <string_view>
#include <vector>

namespace functions::filters {

class NameSet {
public:
    explicit constexpr NameSet(std::span<const std::string_view> names) : names_(names) {}
    bool contains(std::string_view name) const;
    std::span<const std::string_view> names() const { return names_; }

private:
    std::span<const std::string_view> names_;
};

// The range statistics (15 names), mathematics (39), text (34), date and
// time (22), lookup and reference (27).
const NameSet& statistics();
const NameSet& mathematics();
const NameSet& text();
const NameSet& date();
const NameSet& lookup();

// The further-statistics entry of the dispatch order: a name of its set goes
// to stat::dispatch_range_stat, every other name is not handled.
DispatchOutcome statistics_entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

}  // namespace functions::filters
