// The reference texts a pick writes: a cell ("B3"), a range ("B2:D10") and
// whole columns ("B:D"), each qualified with a sheet name only where a
// reader needs one: when the pane holds two or more tabs, or when the name
// must be quoted (anything but ASCII letters, digits and underscores, or a
// leading digit; a quote inside is doubled).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "src/core/sheet.h"

namespace vantorix {

std::string cell_reference_text(uint64_t row, uint64_t col);
// The rectangle of two corners, the smaller row and column first.
std::string format_range_reference(const std::optional<std::string>& sheet, size_t tabs_in_pane, datatable::Cell a,
                                   datatable::Cell b);
std::string format_column_reference(const std::optional<std::string>& sheet, size_t tabs_in_pane, uint64_t first,
                                    uint64_t last);

}  // namespace vantorix
