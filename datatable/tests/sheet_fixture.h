// Shared helpers of the sheet-model tests: a host that drops background work
// and cells named in A1 form.
#pragma once

#include "datatable/data_table.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace datatable::testing {

class NullHost : public SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
};

inline DataTable make_sheet() { return DataTable(std::make_unique<NullHost>()); }

// "B3" -> row 2, column 1.
inline Cell at(std::string_view a1) {
    uint64_t col = 0;
    size_t i = 0;
    while (i < a1.size() && a1[i] >= 'A' && a1[i] <= 'Z') col = col * 26 + (a1[i++] - 'A' + 1);
    uint64_t row = 0;
    while (i < a1.size()) row = row * 10 + (a1[i++] - '0');
    return Cell{row - 1, col - 1};
}

inline std::string name_of(Cell c) { return column_label(c.col) + std::to_string(c.row + 1); }

// Cell names, sorted, for comparing sets whose order is arbitrary.
template <class Range>
std::vector<std::string> names(const Range& cells) {
    std::vector<std::string> out;
    for (const Cell& c : cells) out.push_back(name_of(c));
    std::sort(out.begin(), out.end());
    return out;
}

// A test-case name for a parameterised case: its description with every
// character other than a letter or digit made "_".
inline std::string case_name(std::string text) {
    for (char& ch : text)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) ch = '_';
    return text;
}

inline std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace datatable::testing
