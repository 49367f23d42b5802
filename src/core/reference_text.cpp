#include "src/core/reference_text.h"

#include <algorithm>
#include <cctype>

namespace vantorix {

namespace {

// A sheet prefix only with two or more tabs in the pane, or for a name that
// needs quotes; the name quoted when it holds anything but letters, digits
// and underscores, or starts with a digit.
std::string sheet_prefix(const std::optional<std::string>& name, size_t tabs_in_pane) {
    if (!name || name->empty()) return {};
    bool plain = !std::isdigit(static_cast<unsigned char>(name->front()));
    for (char c : *name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') plain = false;
    if (plain && tabs_in_pane < 2) return {};
    if (plain) return *name + "!";
    std::string quoted = "'";
    for (char c : *name) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'!";
}

}  // namespace

std::string cell_reference_text(uint64_t row, uint64_t col) { return datatable::column_label(col) + std::to_string(row + 1); }

std::string format_range_reference(const std::optional<std::string>& sheet, size_t tabs_in_pane, datatable::Cell a,
                                   datatable::Cell b) {
    const uint64_t r0 = std::min(a.row, b.row), r1 = std::max(a.row, b.row);
    const uint64_t c0 = std::min(a.col, b.col), c1 = std::max(a.col, b.col);
    return sheet_prefix(sheet, tabs_in_pane) + cell_reference_text(r0, c0) + ":" + cell_reference_text(r1, c1);
}

std::string format_column_reference(const std::optional<std::string>& sheet, size_t tabs_in_pane, uint64_t first,
                                    uint64_t last) {
    const uint64_t c0 = std::min(first, last), c1 = std::max(first, last);
    return sheet_prefix(sheet, tabs_in_pane) + datatable::column_label(c0) + ":" + datatable::column_label(c1);
}

}  // namespace vantorix
