// The pivot editor's slot operations and its search.
#include "pivottable/pivot_slots.h"

#include "formula-vm/text.h"

namespace pivottable {

namespace {

// An index at or past the end leaves the list as it is; otherwise the later entries move down one,
// so removing 1 from [a, b, c] puts c at 1 and positions taken earlier go stale.
template <class T>
void erase_at(std::vector<T>& list, size_t index) {
    if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

void remove_from_slot(datatable::PivotConfig& config, size_t index, PivotSlot slot) {
    switch (slot) {
        case PivotSlot::Rows: return erase_at(config.row_fields, index);
        case PivotSlot::Columns: return erase_at(config.col_fields, index);
        case PivotSlot::Values: return erase_at(config.value_fields, index);
        case PivotSlot::Filters: return erase_at(config.filters, index);
        // The field list has no list in the configuration, so there is nothing to erase.
        case PivotSlot::FieldList: return;
    }
}

// Only the items are lowered, so `query` must come in lower case: "reg" finds "Region", "Reg"
// doesn't. Matches keep their order and spelling.
std::vector<std::string> filter_by_search(const std::vector<std::string>& items, std::string_view query) {
    if (query.empty()) return items;
    std::vector<std::string> out;
    for (const std::string& item : items)
        if (vm::unicode_lower(item).find(query) != std::string::npos) out.push_back(item);
    return out;
}

const char* aggregation_label(datatable::PivotAggregation aggregation) {
    using A = datatable::PivotAggregation;
    switch (aggregation) {
        case A::Sum: return "SUM";
        case A::Count: return "COUNT";
        case A::CountDistinct: return "COUNTD";
        case A::Average: return "AVG";
        case A::Min: return "MIN";
        case A::Max: return "MAX";
        case A::StdDev: return "STDEV";
    }
    // Reached only by a value outside the cases above.
    return "SUM";
}

}  // namespace pivottable
